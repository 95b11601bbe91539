import { lazy } from "react";

// The to-dos views load when first opened; the store and the message parts are small and load with the frame.
export const LazyTodosPage = lazy(() => import("./TodosPage"));
export const LazyTodoPane = lazy(() => import("./TodoPane"));
