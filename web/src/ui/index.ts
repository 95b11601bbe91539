// The shared UI kit every view is built from.
import "./ui.css";

export { ICONS, BRAND_ICONS, Icon, IconStyleContext, BrandMark, isBrandIcon, isIconName } from "./Icon";
export type { IconName, BrandName, AnyIconName, IconProps, IconStyle } from "./Icon";
export { CUSTOM_GLYPHS, CustomGlyph, AgentGlyph, AgentPairGlyph, AGENT_GLYPH_PATH } from "./glyphs";
export { Button, IconButton, ConfirmButton, CONFIRM_ARMED_MS } from "./Button";
export type { ButtonProps, ButtonVariant, ButtonSize, IconButtonProps, ConfirmButtonProps } from "./Button";
export { Badge, PresenceDot, Spinner } from "./status";
export type { PresenceStatus } from "./status";
export { Field, TextInput, TextArea, Choices, Toggle } from "./forms";
export type { ChoiceOption } from "./forms";
export { Banner, BANNER_ICONS, EmptyState, Divider } from "./feedback";
export type { BannerTone } from "./feedback";
export { Toast, ToastProvider, ToastOutlet, useToast, TOAST_MS } from "./toast";
export type { ToastFn, ToastOptions, ToastTone } from "./toast";
export { Modal } from "./Modal";
export type { ModalProps } from "./Modal";
export { PaneHeader, Steps, Tabs } from "./frames";
export type { Step, StepState, TabItem } from "./frames";
export { DocumentContext, DocumentProvider, useDocument } from "./document";
export { useDismiss } from "./useDismiss";
export { useEscapeLayer, openEscapeLayer, commitFocusedField } from "./layers";
export type { EscapeLayerOptions } from "./layers";
export { Select } from "./Select";
export type { SelectProps, SelectOption, OptionInput, SelectChange } from "./Select";
export { SearchSelect } from "./SearchSelect";
export type { SearchSelectProps } from "./SearchSelect";
export { usePopoverPosition, useOutsidePointerDown, placePopover } from "./popover";
export type { PopoverPlacement } from "./popover";
export {
  ROOM_ICONS,
  ROOM_ICON_IDS,
  ROOM_ICON_LABELS,
  BASIC_ROOM_ICON_IDS,
  roomIconId,
  RoomIcon,
} from "./roomIcons";
export type { RoomIconId } from "./roomIcons";
export { Skeleton, skeletonLineWidths, skeletonNameWidths } from "./Skeleton";
export { useElementWidth } from "./useElementWidth";
export { Avatar, AgentPortrait, BotAvatar, AVATAR_COLORS, BOT_ICONS, MemberPhotoContext, avatarColor, initials } from "./people";
export type { AvatarProps, BotAvatarProps } from "./people";
export { CodeBlock } from "./CodeBlock";
export type { CodeBlockProps } from "./CodeBlock";
