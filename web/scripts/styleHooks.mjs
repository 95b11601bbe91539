/*
 * Class names the code writes that no stylesheet styles, on purpose, grouped by why. The style
 * check (checkStyles.mjs) fails on any other class that no stylesheet styles: a class meant to be
 * styled whose rule is missing or misspelt. A name ending in "*" stands for every name it starts.
 * A modifier ("block--state") of a block that a loaded rule styles is taken as one of its variants
 * and needs no entry. Add a name here only with its reason; a class meant to look like something
 * gets its rule.
 */
export const STYLE_HOOKS = {
  // The icon set marks each of its pictures; the editor marks its document, its empty paragraphs
  // and its line ends; a code block carries the highlighter's own name for its themes.
  "names the libraries put on what they draw": ["lucide", "lucide-*", "ProseMirror-*", "tiptap", "is-empty", "hljs"],

  // A state that code and tests read, and that looks like the element without it.
  "states named for code and tests": ["is-near", "is-offline", "is-up"],

  // Each is one of its block's variants that looks like the block itself, named for a block no
  // rule styles by its own name. (A variant "block--state" of a block some loaded rule styles needs
  // no entry: the check takes it as drawn as its block.)
  "variants drawn as their block": [
    "gl-followup--*", "gl-row--*", "ib-need--approval", "qv-brand--*", "qv-clip-rec--*", "qv-grant--expired",
    "qv-ownerask--*", "sec-nav__meta--*", "st-run__s--*", "vc-card__turn--*", "w1-pane--wide", "wk-page--compact",
  ],

  // A box that code makes to draw into (a window of its own, an overlay), laid out by its parts.
  "roots code draws into": ["hd-marks-root", "hw-own-root"],

  // A box whose look comes from its parts or from the kit's classes beside the name (a menu, a
  // field, a pane); the name marks it for code, tests and whoever reads the page.
  "parts named for code and tests": [
    "acct", "acct__kind", "ag-acp", "ag-directory", "ag-handed", "ag-presets", "ag-preview__purpose",
    "ag-version-detail", "ag-wizard__step", "at-row", "at-row__owner", "au-meter", "au-roompanel",
    "au-roompanel__list", "ax", "ax-group", "ax-picture__label", "cmd-row__main", "ei-checks",
    "ei-description", "ei-files", "ei-patch__row", "ei-review", "ei-state__line", "ei-summary", "ev__meta",
    "ev__source", "gl-row", "ib-need", "ib-save", "ka", "ka-now", "kb-editor__headings", "ob-head",
    "ob-side__lights", "pa-example__body", "pa-row__tile", "pa-row__trail", "pj-comment", "pj-detail__head",
    "pj-git__did", "pj-git__main", "pj-git__side", "pj-page", "pj-repo", "pj-section", "qv-agentempty",
    "qv-agentglyph", "qv-always-on-line", "qv-appcard__note", "qv-approver",
    "qv-apptile__pin", "qv-askcard__what", "qv-askline__status", "qv-banner__icon", "qv-bk-approval",
    "qv-bk-callout__body", "qv-bk-checklist", "qv-bk-claim", "qv-bk-details", "qv-bk-form__field",
    "qv-bk-form__title", "qv-bk-list", "qv-bk-private-list", "qv-bk-rsvp", "qv-bk-steps__step",
    "qv-bk-survey", "qv-blocks__block", "qv-bt", "qv-bt-install", "qv-cal2", "qv-cal__value",
    "qv-chatmem__check", "qv-chatmem__recall", "qv-cmd-editor__intro", "qv-cmd-settings__example",
    "qv-codelang__label", "qv-composer__menu", "qv-computers", "qv-crosspost", "qv-datacal", "qv-datachips",
    "qv-divider__text", "qv-editor", "qv-emoji-picker__section", "qv-emoji-settings",
    "qv-emoji-settings__example", "qv-filepanel__discussion",
    "qv-filepanel__links", "qv-filepanel__versions", "qv-follows", "qv-follows__service", "qv-followup__text",
    "qv-grant", "qv-grant__buttons", "qv-grant__form", "qv-grant__until", "qv-guideline",
    "qv-headerpop__body", "qv-headerpop__foot", "qv-hist__preview", "qv-hist__sub", "qv-hist__title",
    "qv-huddlecard__clock", "qv-icon__detail", "qv-imported-note", "qv-inboxgroup", "qv-invite__name",
    "qv-invitees", "qv-invitees__group", "qv-joblog", "qv-joblog__question", "qv-kbbio", "qv-kbdoc",
    "qv-kbdoc__gone", "qv-kbfact__evidence", "qv-kbfact__hint", "qv-kbfact__source", "qv-kbhistory__then",
    "qv-kbproposal__title", "qv-loading", "qv-memory__drawer-foot", "qv-memory__older-line", "qv-memory__row",
    "qv-msgcode__copy", "qv-needs__heading", "qv-newpoll__preview", "qv-notes-fix__about",
    "qv-notes-fix__correction", "qv-notes-fix__head", "qv-notes__earlier", "qv-owneraccess__grant",
    "qv-ownerask", "qv-ownerask__access", "qv-paneheader__back", "qv-pc__help", "qv-pcard__agents",
    "qv-pcard__status-text", "qv-picture__preview", "qv-picture__side", "qv-poll__question",
    "qv-profile__photo", "qv-reaction__emoji", "qv-reactions__item", "qv-roomopts__group", "qv-run__label",
    "qv-run__step-text", "qv-runs__item", "qv-savedlist", "qv-savedrow__actions", "qv-select__menu",
    "qv-select__option", "qv-selfdm", "qv-settings-section", "qv-sharefile", "qv-sharethread",
    "qv-slash-hint__desc", "qv-slash-panel__title", "qv-slots__to", "qv-snap", "qv-statusdlg__custom",
    "qv-sysevent__text", "qv-time__list", "qv-watchers__eye", "qv-wordmark__name", "qv-ws__link", "rd__step",
    "rm-event__text", "sec-head__action", "sec-nav__icon", "sec-note", "sec-picker__head", "sec-side__head",
    "st-crumb__group", "st-cstep", "st-figure", "st-figures", "st-nav__results", "st-recent", "st-run",
    "st-run__s", "st-run__trail", "st-tabpanel", "st-thismac", "st-thismac__icon", "td-activity",
    "td-agentcard__summary", "td-assigned", "td-dep__title", "td-deps", "td-event__line", "td-evidence",
    "td-evidence__entry", "td-page", "td-pane", "td-plan__head", "td-subtasks", "td-toggle",
    "th-swatch__name", "tl-tool", "tp-agents", "tp-awake", "tp-computer", "tp-gwupdate", "tp-item", "tp-line",
    "tp-mentions", "tp-ok", "tp-recent", "tp-runs", "tp-todos", "tp-word", "up-needs", "us-budget__people",
    "us-hold", "us-hold__label", "us-prices__grid", "vc-callbtn", "vc-card__transcript", "vc-card__turn",
    "vc-dock__name", "w1-cal", "w1-column__rename", "w1-desc", "w1-event__head", "w1-fields",
    "w1-menu__separator", "w1-meta__project", "w1-options", "w1-pane", "w1-plan__body", "w1-plan__exchange",
    "w1-projects", "w1-source__who", "w1-subtask__title", "w1-view", "w1-view__head", "wa-audit__title",
    "wk-page", "ws-agent__off", "ws-head__card", "ws-latest__icon", "ws-new-divider__label", "ws-reset__text",
    "ws-sidebar-header",
  ],
};
