/*
 * Class names shown on screen that no stylesheet of the build styles, on purpose, grouped by why.
 * The style check (styles.spec.ts) fails on any other class that no stylesheet styles: a class
 * meant to be styled whose rule is missing or misspelt. A name ending in "*" stands for every name
 * it starts. A modifier ("block--state") of a block that a loaded rule styles is taken as one of its
 * variants and needs no entry. Add a name here only with its reason; a class meant to look like
 * something gets its rule.
 */
export const STYLE_HOOKS: Record<string, readonly string[]> = {
  // The icon set marks each of its pictures; the editor marks its document, its empty paragraphs and its line ends.
  "names the libraries put on what they draw": ["lucide", "lucide-*", "ProseMirror-*", "tiptap", "is-empty"],

  // Each is one of its block's variants that looks like the block itself, named for a block no
  // rule styles by its own name. (A variant "block--state" of a block some loaded rule styles needs
  // no entry: the check takes it as drawn as its block.)
  "variants drawn as their block": [
    "qv-brand--*",
    "qv-clip-rec--*",
    "sec-nav__meta--*",
    "vc-card__turn--agent",
    "vc-card__turn--caller",
  ],

  // A box whose look comes from its parts or from the kit's classes beside the name (a menu, a
  // field, a pane); the name marks it for code, tests and whoever reads the page.
  "parts named for code and tests": [
    "acct",
    "acct__kind",
    "ag-preview__purpose",
    "ag-wizard__step",
    "at-row",
    "au-roompanel",
    "au-roompanel__list",
    "ax",
    "ax-group",
    "ax-picture__label",
    "ev__meta",
    "ev__source",
    "ib-save",
    "cmd-row__main",
    "pa-example__body",
    "pa-row__tile",
    "pa-row__trail",
    "wa-audit__title",
    "qv-agentempty",
    "qv-agentglyph",
    "qv-appcard__note",
    "qv-banner__icon",
    "qv-bk-approval",
    "qv-bk-checklist",
    "qv-bk-form__field",
    "qv-bk-form__title",
    "qv-blocks__block",
    "qv-bt",
    "qv-composer__menu",
    "qv-computers",
    "qv-divider__text",
    "qv-editor",
    "qv-emoji-picker__section",
    "qv-emoji-settings",
    "qv-emoji-settings__header",
    "qv-headerpop__body",
    "qv-icon__detail",
    "qv-inboxgroup",
    "qv-kbproposal__title",
    "qv-paneheader__back",
    "qv-picture__preview",
    "qv-picture__side",
    "qv-poll__question",
    "qv-roomopts__group",
    "qv-select__menu",
    "qv-select__option",
    "qv-selfdm",
    "qv-settings-section",
    "sec-head__action",
    "sec-nav__icon",
    "sec-side__head",
    "st-crumb__group",
    "st-nav__results",
    "st-tabpanel",
    "td-pane",
    "td-toggle",
    "th-swatch__name",
    "vc-card__transcript",
    "vc-card__turn",
    "w1-event__head",
    "w1-fields",
    "w1-meta__project",
    "w1-pane",
    "w1-source__who",
    "w1-view",
    "w1-view__head",
    "ws-head__card",
    "ws-latest__icon",
    "ws-new-divider__label",
    "ws-sidebar-header",
  ],
};
