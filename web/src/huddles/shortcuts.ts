import { isMac } from "../lib/shell";

export const MUTE_SHORTCUT = isMac ? "⌘⇧Space" : "Ctrl+Shift+Space";
export const LEAVE_SHORTCUT = isMac ? "⌘⇧H" : "Ctrl+Shift+H";
