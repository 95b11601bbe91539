// The icon vocabulary of the interface and the drawing behind each name.
// Each icon module is imported on its own so tests and the build load only these.
import type { LucideIcon } from "lucide-react";
import LActivity from "lucide-react/icons/activity";
import LArrowLeft from "lucide-react/icons/arrow-left";
import LArrowRight from "lucide-react/icons/arrow-right";
import LArrowRightLeft from "lucide-react/icons/arrow-right-left";
import LArrowUp from "lucide-react/icons/arrow-up";
import LAtSign from "lucide-react/icons/at-sign";
import LBell from "lucide-react/icons/bell";
import LBellOff from "lucide-react/icons/bell-off";
import LBookmark from "lucide-react/icons/bookmark";
import LBookmarkCheck from "lucide-react/icons/bookmark-check";
import LCheckCheck from "lucide-react/icons/check-check";
import LInbox from "lucide-react/icons/inbox";
import LMailOpen from "lucide-react/icons/mail-open";
import LMessagesSquare from "lucide-react/icons/messages-square";
import LBrain from "lucide-react/icons/brain";
import LCalendar from "lucide-react/icons/calendar";
import LCheck from "lucide-react/icons/check";
import LChevronDown from "lucide-react/icons/chevron-down";
import LChevronLeft from "lucide-react/icons/chevron-left";
import LChevronRight from "lucide-react/icons/chevron-right";
import LChevronsUpDown from "lucide-react/icons/chevrons-up-down";
import LColumns2 from "lucide-react/icons/columns-2";
import LCircleAlert from "lucide-react/icons/circle-alert";
import LCircleSlash from "lucide-react/icons/circle-slash";
import LCircleStop from "lucide-react/icons/circle-stop";
import LClock from "lucide-react/icons/clock";
import LCode from "lucide-react/icons/code";
import LCodeXml from "lucide-react/icons/code-xml";
import LCopy from "lucide-react/icons/copy";
import LCpu from "lucide-react/icons/cpu";
import LDownload from "lucide-react/icons/download";
import LEllipsis from "lucide-react/icons/ellipsis";
import LEraser from "lucide-react/icons/eraser";
import LExternalLink from "lucide-react/icons/external-link";
import LEye from "lucide-react/icons/eye";
import LAccessibility from "lucide-react/icons/accessibility";
import LEyeOff from "lucide-react/icons/eye-off";
import LFile from "lucide-react/icons/file";
import LFilePen from "lucide-react/icons/file-pen";
import LFileText from "lucide-react/icons/file-text";
import LFolderOpen from "lucide-react/icons/folder-open";
import LHand from "lucide-react/icons/hand";
import LCoffee from "lucide-react/icons/coffee";
import LHardDrive from "lucide-react/icons/hard-drive";
import LImage from "lucide-react/icons/image";
import LInfo from "lucide-react/icons/info";
import LKeyRound from "lucide-react/icons/key-round";
import LLaptop from "lucide-react/icons/laptop";
import LPalette from "lucide-react/icons/palette";
import LLink from "lucide-react/icons/link";
import LListOrdered from "lucide-react/icons/list-ordered";
import LLoader from "lucide-react/icons/loader";
import LLock from "lucide-react/icons/lock";
import LLockOpen from "lucide-react/icons/lock-open";
import LLogOut from "lucide-react/icons/log-out";
import LMail from "lucide-react/icons/mail";
import LMaximize2 from "lucide-react/icons/maximize-2";
import LMessageSquare from "lucide-react/icons/message-square";
import LMessageSquareReply from "lucide-react/icons/message-square-reply";
import LMinimize2 from "lucide-react/icons/minimize-2";
import LMonitor from "lucide-react/icons/monitor";
import LMonitorOff from "lucide-react/icons/monitor-off";
import LPanelLeftClose from "lucide-react/icons/panel-left-close";
import LPanelLeftOpen from "lucide-react/icons/panel-left-open";
import LPaperclip from "lucide-react/icons/paperclip";
import LPencil from "lucide-react/icons/pencil";
import LPin from "lucide-react/icons/pin";
import LPinOff from "lucide-react/icons/pin-off";
import LPlugZap from "lucide-react/icons/plug-zap";
import LPlus from "lucide-react/icons/plus";
import LRefreshCw from "lucide-react/icons/refresh-cw";
import LRotateCcw from "lucide-react/icons/rotate-ccw";
import LScanSearch from "lucide-react/icons/scan-search";
import LSearch from "lucide-react/icons/search";
import LSearchX from "lucide-react/icons/search-x";
import LServer from "lucide-react/icons/server";
import LSettings2 from "lucide-react/icons/settings-2";
import LShare from "lucide-react/icons/share";
import LShieldAlert from "lucide-react/icons/shield-alert";
import LFaceSlightlySmilingPlus from "lucide-react/icons/face-slightly-smiling-plus";
import LSquare from "lucide-react/icons/square";
import LSquarePen from "lucide-react/icons/square-pen";
import LTelescope from "lucide-react/icons/telescope";
import LTerminal from "lucide-react/icons/terminal";
import LTicket from "lucide-react/icons/ticket";
import LTrash from "lucide-react/icons/trash";
import LTriangleAlert from "lucide-react/icons/triangle-alert";
import LUser from "lucide-react/icons/user";
import LUserMinus from "lucide-react/icons/user-minus";
import LUserPlus from "lucide-react/icons/user-plus";
import LUsers from "lucide-react/icons/users";
import LWifiOff from "lucide-react/icons/wifi-off";
import LX from "lucide-react/icons/x";
import LBold from "lucide-react/icons/bold";
import LCalendarClock from "lucide-react/icons/calendar-clock";
import LCalendarPlus from "lucide-react/icons/calendar-plus";
import LCaseSensitive from "lucide-react/icons/case-sensitive";
import LFlag from "lucide-react/icons/flag";
import LHamburger from "lucide-react/icons/hamburger";
import LHeart from "lucide-react/icons/heart";
import LItalic from "lucide-react/icons/italic";
import LKeyboard from "lucide-react/icons/keyboard";
import LLeaf from "lucide-react/icons/leaf";
import LLightbulb from "lucide-react/icons/lightbulb";
import LList from "lucide-react/icons/list";
import LPlane from "lucide-react/icons/plane";
import LSendHorizontal from "lucide-react/icons/send-horizontal";
import LFaceSlightlySmiling from "lucide-react/icons/face-slightly-smiling";
import LSquareCode from "lucide-react/icons/square-code";
import LSticker from "lucide-react/icons/sticker";
import LStrikethrough from "lucide-react/icons/strikethrough";
import LTextQuote from "lucide-react/icons/text-quote";
import LUnderline from "lucide-react/icons/underline";
import LUnlink from "lucide-react/icons/unlink";
import LVolleyball from "lucide-react/icons/volleyball";
import LListChecks from "lucide-react/icons/list-checks";
import LBriefcase from "lucide-react/icons/briefcase";
import LPause from "lucide-react/icons/pause";
import LPlay from "lucide-react/icons/play";
import LSettings from "lucide-react/icons/settings";
import LAlarmClock from "lucide-react/icons/alarm-clock";
import LCircleCheck from "lucide-react/icons/circle-check";
import LGripVertical from "lucide-react/icons/grip-vertical";
import LListTodo from "lucide-react/icons/list-todo";
import LRepeat from "lucide-react/icons/repeat";
import LSplit from "lucide-react/icons/split";
import LTag from "lucide-react/icons/tag";
import LCamera from "lucide-react/icons/camera";
import LCaptions from "lucide-react/icons/captions";
import LMic from "lucide-react/icons/mic";
import LScreenShare from "lucide-react/icons/screen-share";
import LScreenShareOff from "lucide-react/icons/screen-share-off";
import LVideo from "lucide-react/icons/video";
import LVideoOff from "lucide-react/icons/video-off";
import LFileCodeCorner from "lucide-react/icons/file-code-corner";
import LFileType from "lucide-react/icons/file-type";
import LFolder from "lucide-react/icons/folder";
import LForward from "lucide-react/icons/forward";
import LEighthNotes from "lucide-react/icons/eighth-notes";
import LSheet from "lucide-react/icons/sheet";
import LShieldCheck from "lucide-react/icons/shield-check";
import LUpload from "lucide-react/icons/upload";
import LZoomIn from "lucide-react/icons/zoom-in";
import LZoomOut from "lucide-react/icons/zoom-out";
import LPresentation from "lucide-react/icons/presentation";
import LFileArchive from "lucide-react/icons/file-archive";
import LBug from "lucide-react/icons/bug";
import LStar from "lucide-react/icons/star";
import LImageDown from "lucide-react/icons/image-down";
import LUndo2 from "lucide-react/icons/undo-2";
import LCircle from "lucide-react/icons/circle";
import LMousePointer2 from "lucide-react/icons/mouse-pointer-2";
import LMoveUpRight from "lucide-react/icons/move-up-right";
import LSlash from "lucide-react/icons/slash";
import LType from "lucide-react/icons/type";
import LCompass from "lucide-react/icons/compass";
import LGlobe from "lucide-react/icons/globe";
import LHash from "lucide-react/icons/hash";
import LAudioLines from "lucide-react/icons/audio-lines";
import LHeadphones from "lucide-react/icons/headphones";
import LVolume2 from "lucide-react/icons/volume-2";
import LMicOff from "lucide-react/icons/mic-off";
import LPhone from "lucide-react/icons/phone";
import LPhoneOff from "lucide-react/icons/phone-off";
import LBadgeCheck from "lucide-react/icons/badge-check";
import LBookOpen from "lucide-react/icons/book-open";
import LFileDiff from "lucide-react/icons/file-diff";
import LHeading1 from "lucide-react/icons/heading-1";
import LHeading2 from "lucide-react/icons/heading-2";
import LHeading3 from "lucide-react/icons/heading-3";
import LRotateCcwClock from "lucide-react/icons/rotate-ccw-clock";
import LNetwork from "lucide-react/icons/network";
import LFlaskConical from "lucide-react/icons/flask-conical";
import LCalendarCheck from "lucide-react/icons/calendar-check";
import LCircleQuestionMark from "lucide-react/icons/circle-question-mark";
import LIdCard from "lucide-react/icons/id-card";
import LMinus from "lucide-react/icons/minus";
import LChartColumn from "lucide-react/icons/chart-column";
import LGauge from "lucide-react/icons/gauge";
import LArchive from "lucide-react/icons/archive";
import LCalendarDays from "lucide-react/icons/calendar-days";
import LCalendarX from "lucide-react/icons/calendar-x";
import LDatabase from "lucide-react/icons/database";
import LLayoutDashboard from "lucide-react/icons/layout-dashboard";
import LListFilter from "lucide-react/icons/list-filter";
import LPanelRight from "lucide-react/icons/panel-right";
import LSquareKanban from "lucide-react/icons/square-kanban";
import LGitBranch from "lucide-react/icons/git-branch";
import LBot from "lucide-react/icons/bot";
import LWebhook from "lucide-react/icons/webhook";
import LGitPullRequest from "lucide-react/icons/git-pull-request";
import LGitPullRequestClosed from "lucide-react/icons/git-pull-request-closed";
import LGitPullRequestDraft from "lucide-react/icons/git-pull-request-draft";
import LGitMerge from "lucide-react/icons/git-merge";
import LGitCommitHorizontal from "lucide-react/icons/git-commit-horizontal";
import LRocket from "lucide-react/icons/rocket";
import LCircleDot from "lucide-react/icons/circle-dot";
import LWorkflow from "lucide-react/icons/workflow";
import LTable2 from "lucide-react/icons/table-2";
import LZap from "lucide-react/icons/zap";

/** Every icon name a view may pass, in their defined order. */
export const ICONS = [
  "activity",
  "arrow-left",
  "arrow-right",
  "arrow-right-left",
  "arrow-up",
  "at-sign",
  "bell",
  "bell-off",
  "bookmark",
  "bookmark-check",
  "check-check",
  "inbox",
  "mail-open",
  "messages-square",
  "brain",
  "calendar",
  "check",
  "chevron-down",
  "chevron-left",
  "chevron-right",
  "chevrons-up-down",
  "columns-2",
  "circle-alert",
  "circle-slash",
  "circle-stop",
  "clock",
  "code",
  "code-xml",
  "copy",
  "cpu",
  "download",
  "ellipsis",
  "eraser",
  "external-link",
  "eye",
  "accessibility",
  "eye-off",
  "file",
  "file-pen",
  "file-text",
  "folder-open",
  "hand",
  "coffee",
  "hard-drive",
  "image",
  "info",
  "key-round",
  "laptop",
  "palette",
  "link",
  "list-ordered",
  "loader",
  "lock",
  "lock-open",
  "log-out",
  "mail",
  "maximize-2",
  "message-square",
  "message-square-reply",
  "minimize-2",
  "monitor",
  "monitor-off",
  "panel-left-close",
  "panel-left-open",
  "paperclip",
  "pencil",
  "pin",
  "pin-off",
  "plug-zap",
  "plus",
  "refresh-cw",
  "rotate-ccw",
  "scan-search",
  "search",
  "search-x",
  "server",
  "settings-2",
  "share",
  "shield-alert",
  "smile-plus",
  "sparkle",
  "agent",
  "square",
  "square-pen",
  "telescope",
  "terminal",
  "ticket",
  "trash-2",
  "triangle-alert",
  "user",
  "user-minus",
  "user-plus",
  "users",
  "wifi-off",
  "x",
  "bold",
  "calendar-clock",
  "calendar-plus",
  "case-sensitive",
  "flag",
  "hamburger",
  "heart",
  "italic",
  "keyboard",
  "leaf",
  "lightbulb",
  "list",
  "plane",
  "send-horizontal",
  "smile",
  "square-code",
  "sticker",
  "strikethrough",
  "text-quote",
  "underline",
  "unlink",
  "volleyball",
  "list-checks",
  "briefcase",
  "pause",
  "play",
  "settings",
  "alarm-clock",
  "circle-check",
  "grip-vertical",
  "list-todo",
  "repeat",
  "split",
  "tag",
  "camera",
  "captions",
  "mic",
  "screen-share",
  "screen-share-off",
  "video",
  "video-off",
  "file-code-2",
  "file-type",
  "folder",
  "forward",
  "music",
  "sheet",
  "shield-check",
  "upload",
  "zoom-in",
  "zoom-out",
  "presentation",
  "file-archive",
  "bug",
  "star",
  "image-down",
  "undo-2",
  "circle",
  "mouse-pointer-2",
  "move-up-right",
  "slash",
  "type",
  "compass",
  "globe",
  "hash",
  "audio-lines",
  "headphones",
  "volume-2",
  "mic-off",
  "phone",
  "phone-off",
  "badge-check",
  "book-open",
  "file-diff",
  "heading-1",
  "heading-2",
  "heading-3",
  "history",
  "network",
  "flask-conical",
  "calendar-check",
  "circle-help",
  "id-card",
  "minus",
  "chart-column",
  "gauge",
  "archive",
  "calendar-days",
  "calendar-x",
  "database",
  "layout-dashboard",
  "list-filter",
  "panel-right",
  "kanban",
  "git-branch",
  "bot",
  "webhook",
  "git-pull-request",
  "git-pull-request-closed",
  "git-pull-request-draft",
  "git-merge",
  "git-commit",
  "rocket",
  "circle-dot",
  "workflow",
  "table",
  "zap",
] as const;

export type IconName = (typeof ICONS)[number];

/** The icon-set drawing for each name; "sparkle" and "agent" use the agent glyph instead. */
export const ICON_DRAWINGS: Record<Exclude<IconName, "sparkle" | "agent">, LucideIcon> = {
  "activity": LActivity,
  "arrow-left": LArrowLeft,
  "arrow-right": LArrowRight,
  "arrow-right-left": LArrowRightLeft,
  "arrow-up": LArrowUp,
  "at-sign": LAtSign,
  "bell": LBell,
  "bell-off": LBellOff,
  "bookmark": LBookmark,
  "bookmark-check": LBookmarkCheck,
  "check-check": LCheckCheck,
  "inbox": LInbox,
  "mail-open": LMailOpen,
  "messages-square": LMessagesSquare,
  "brain": LBrain,
  "calendar": LCalendar,
  "check": LCheck,
  "chevron-down": LChevronDown,
  "chevron-left": LChevronLeft,
  "chevron-right": LChevronRight,
  "chevrons-up-down": LChevronsUpDown,
  "columns-2": LColumns2,
  "circle-alert": LCircleAlert,
  "circle-slash": LCircleSlash,
  "circle-stop": LCircleStop,
  "clock": LClock,
  "code": LCode,
  "code-xml": LCodeXml,
  "copy": LCopy,
  "cpu": LCpu,
  "download": LDownload,
  "ellipsis": LEllipsis,
  "eraser": LEraser,
  "external-link": LExternalLink,
  "eye": LEye,
  "accessibility": LAccessibility,
  "eye-off": LEyeOff,
  "file": LFile,
  "file-pen": LFilePen,
  "file-text": LFileText,
  "folder-open": LFolderOpen,
  "hand": LHand,
  "coffee": LCoffee,
  "hard-drive": LHardDrive,
  "image": LImage,
  "info": LInfo,
  "key-round": LKeyRound,
  "laptop": LLaptop,
  "palette": LPalette,
  "link": LLink,
  "list-ordered": LListOrdered,
  "loader": LLoader,
  "lock": LLock,
  "lock-open": LLockOpen,
  "log-out": LLogOut,
  "mail": LMail,
  "maximize-2": LMaximize2,
  "message-square": LMessageSquare,
  "message-square-reply": LMessageSquareReply,
  "minimize-2": LMinimize2,
  "monitor": LMonitor,
  "monitor-off": LMonitorOff,
  "panel-left-close": LPanelLeftClose,
  "panel-left-open": LPanelLeftOpen,
  "paperclip": LPaperclip,
  "pencil": LPencil,
  "pin": LPin,
  "pin-off": LPinOff,
  "plug-zap": LPlugZap,
  "plus": LPlus,
  "refresh-cw": LRefreshCw,
  "rotate-ccw": LRotateCcw,
  "scan-search": LScanSearch,
  "search": LSearch,
  "search-x": LSearchX,
  "server": LServer,
  "settings-2": LSettings2,
  "share": LShare,
  "shield-alert": LShieldAlert,
  "smile-plus": LFaceSlightlySmilingPlus,
  "square": LSquare,
  "square-pen": LSquarePen,
  "telescope": LTelescope,
  "terminal": LTerminal,
  "ticket": LTicket,
  "trash-2": LTrash,
  "triangle-alert": LTriangleAlert,
  "user": LUser,
  "user-minus": LUserMinus,
  "user-plus": LUserPlus,
  "users": LUsers,
  "wifi-off": LWifiOff,
  "x": LX,
  "bold": LBold,
  "calendar-clock": LCalendarClock,
  "calendar-plus": LCalendarPlus,
  "case-sensitive": LCaseSensitive,
  "flag": LFlag,
  "hamburger": LHamburger,
  "heart": LHeart,
  "italic": LItalic,
  "keyboard": LKeyboard,
  "leaf": LLeaf,
  "lightbulb": LLightbulb,
  "list": LList,
  "plane": LPlane,
  "send-horizontal": LSendHorizontal,
  "smile": LFaceSlightlySmiling,
  "square-code": LSquareCode,
  "sticker": LSticker,
  "strikethrough": LStrikethrough,
  "text-quote": LTextQuote,
  "underline": LUnderline,
  "unlink": LUnlink,
  "volleyball": LVolleyball,
  "list-checks": LListChecks,
  "briefcase": LBriefcase,
  "pause": LPause,
  "play": LPlay,
  "settings": LSettings,
  "alarm-clock": LAlarmClock,
  "circle-check": LCircleCheck,
  "grip-vertical": LGripVertical,
  "list-todo": LListTodo,
  "repeat": LRepeat,
  "split": LSplit,
  "tag": LTag,
  "camera": LCamera,
  "captions": LCaptions,
  "mic": LMic,
  "screen-share": LScreenShare,
  "screen-share-off": LScreenShareOff,
  "video": LVideo,
  "video-off": LVideoOff,
  "file-code-2": LFileCodeCorner,
  "file-type": LFileType,
  "folder": LFolder,
  "forward": LForward,
  "music": LEighthNotes,
  "sheet": LSheet,
  "shield-check": LShieldCheck,
  "upload": LUpload,
  "zoom-in": LZoomIn,
  "zoom-out": LZoomOut,
  "presentation": LPresentation,
  "file-archive": LFileArchive,
  "bug": LBug,
  "star": LStar,
  "image-down": LImageDown,
  "undo-2": LUndo2,
  "circle": LCircle,
  "mouse-pointer-2": LMousePointer2,
  "move-up-right": LMoveUpRight,
  "slash": LSlash,
  "type": LType,
  "compass": LCompass,
  "globe": LGlobe,
  "hash": LHash,
  "audio-lines": LAudioLines,
  "headphones": LHeadphones,
  "volume-2": LVolume2,
  "mic-off": LMicOff,
  "phone": LPhone,
  "phone-off": LPhoneOff,
  "badge-check": LBadgeCheck,
  "book-open": LBookOpen,
  "file-diff": LFileDiff,
  "heading-1": LHeading1,
  "heading-2": LHeading2,
  "heading-3": LHeading3,
  "history": LRotateCcwClock,
  "network": LNetwork,
  "flask-conical": LFlaskConical,
  "calendar-check": LCalendarCheck,
  "circle-help": LCircleQuestionMark,
  "id-card": LIdCard,
  "minus": LMinus,
  "chart-column": LChartColumn,
  "gauge": LGauge,
  "archive": LArchive,
  "calendar-days": LCalendarDays,
  "calendar-x": LCalendarX,
  "database": LDatabase,
  "layout-dashboard": LLayoutDashboard,
  "list-filter": LListFilter,
  "panel-right": LPanelRight,
  "kanban": LSquareKanban,
  "git-branch": LGitBranch,
  "bot": LBot,
  "webhook": LWebhook,
  "git-pull-request": LGitPullRequest,
  "git-pull-request-closed": LGitPullRequestClosed,
  "git-pull-request-draft": LGitPullRequestDraft,
  "git-merge": LGitMerge,
  "git-commit": LGitCommitHorizontal,
  "rocket": LRocket,
  "circle-dot": LCircleDot,
  "workflow": LWorkflow,
  "table": LTable2,
  "zap": LZap,
};
