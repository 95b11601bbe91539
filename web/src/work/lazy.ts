import { lazy } from "react";

// The to-dos views load when first opened; the store and the message parts are small and load with the frame.
export const LazyTodosPage = lazy(() => import("./TodosPage").then((m) => ({ default: m.TodosPage })));
export const LazyTodoPane = lazy(() => import("./TodoPane").then((m) => ({ default: m.TodoPane })));
// With project work the Work view and the task pane take their places, each in its own chunk.
export const LazyTasksView = lazy(() => import("./TasksView").then((m) => ({ default: m.TasksView })));
export const LazyTaskPane = lazy(() => import("./TaskPane").then((m) => ({ default: m.TaskPane })));
export const LazyRoomTasksPanel = lazy(() => import("./RoomTasksPanel").then((m) => ({ default: m.RoomTasksPanel })));
// Projects: the Projects page and the Work page, each on first use (the overview tab and the new
// project dialog load from `projectParts.tsx`).
export const LazyProjectsPage = lazy(() => import("./ProjectsPage").then((m) => ({ default: m.ProjectsPage })));
export const LazyWorkPage = lazy(() => import("./WorkPage").then((m) => ({ default: m.WorkPage })));
