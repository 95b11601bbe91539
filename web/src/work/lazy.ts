import { lazy } from "react";

// The to-dos views load when first opened; the store and the message parts are small and load with the frame.
export const LazyTodosPage = lazy(() => import("./TodosPage"));
export const LazyTodoPane = lazy(() => import("./TodoPane"));
// With project work the Work view and the task pane take their places, each in its own chunk.
export const LazyTasksView = lazy(() => import("./TasksView"));
export const LazyTaskPane = lazy(() => import("./TaskPane"));
export const LazyRoomTasksPanel = lazy(() => import("./RoomTasksPanel"));
// Projects: the overview tab, the new project dialog, the Projects page and the Work page, each on first use.
export const LazyProjectOverview = lazy(() => import("./ProjectOverview"));
export const LazyNewProjectDialog = lazy(() => import("./NewProjectDialog"));
export const LazyProjectsPage = lazy(() => import("./ProjectsPage"));
export const LazyWorkPage = lazy(() => import("./WorkPage"));
