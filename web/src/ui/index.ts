// The shared UI kit every view is built from.
import "./ui.css";

export { Icon, BrandMark, isBrandIcon, isIconName } from "./Icon";
export type { IconName, AnyIconName } from "./Icon";
export { AgentGlyph, AgentPairGlyph } from "./glyphs";
export { Button, IconButton, ConfirmButton } from "./Button";
export { Badge, PresenceDot, Spinner } from "./status";
export { Field, TextInput, TextArea, Choices, Toggle } from "./forms";
export { Banner, EmptyState, Divider } from "./feedback";
export { ToastProvider, ToastOutlet, useToast } from "./toast";
export { Modal } from "./Modal";
export { DrawingBoundary, PartBoundary } from "./boundary";
export { PaneHeader, Steps, Tabs } from "./frames";
export { DocumentProvider, useDocument } from "./document";
export { useDismiss } from "./useDismiss";
export { useEscapeLayer, openEscapeLayer } from "./layers";
export { Select } from "./Select";
export type { SelectOption } from "./Select";
export { SearchSelect } from "./SearchSelect";
export { usePopoverPosition, useOutsidePointerDown } from "./popover";
export {
  ROOM_ICON_IDS,
  ROOM_ICON_LABELS,
  BASIC_ROOM_ICON_IDS,
  roomIconId,
  RoomIcon,
} from "./roomIcons";
export type { RoomIconId } from "./roomIcons";
export { Skeleton } from "./Skeleton";
export { useElementWidth } from "./useElementWidth";
export { observeInDevicePixels } from "./devicePixels";
export { Avatar, AgentPortrait, BotAvatar, MemberPhotoContext, avatarColor } from "./people";
export { CodeBlock } from "./CodeBlock";
