import { lazy } from "react";

/*
 * The rooms area's dialogs and the Activity page load when first opened, so
 * the first screen carries none of their code.
 */

export const CreateRoomDialog = lazy(() => import("./RoomDialogs").then((m) => ({ default: m.CreateRoomDialog })));
export const BrowseRoomsDialog = lazy(() => import("./RoomDialogs").then((m) => ({ default: m.BrowseRoomsDialog })));
export const EditRoomDialog = lazy(() => import("./RoomDialogs").then((m) => ({ default: m.EditRoomDialog })));
export const AddPeopleDialog = lazy(() => import("./RoomDialogs").then((m) => ({ default: m.AddPeopleDialog })));
export const RoomDetailsDialog = lazy(() => import("./RoomDetails").then((m) => ({ default: m.RoomDetailsDialog })));
export const GuidelineDialog = lazy(() => import("./RoomDetails").then((m) => ({ default: m.GuidelineDialog })));
export const RoomLifecycleDialog = lazy(() => import("./RoomLifecycle").then((m) => ({ default: m.RoomLifecycleDialog })));
export const NewPollDialog = lazy(() => import("./polls").then((m) => ({ default: m.NewPollDialog })));
export const ActivityPage = lazy(() => import("./ActivityPage").then((m) => ({ default: m.ActivityPage })));
