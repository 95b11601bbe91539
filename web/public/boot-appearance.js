/* Applies the look stored on this device before the stylesheets paint, so a
   reload never flashes the default look. The page's own script applies the
   full settings (and motion forcing) once it runs. The lists below are the
   interface's font, code font and text-size lists: keep them equal. */
(function () {
  var fonts = ["system", "legible", "lexend", "dyslexic", "serif", "mono", "playful", "handwritten", "curly"];
  var codeFonts = ["jetbrains", "legible"];
  var scales = [0.875, 1, 1.125, 1.25, 1.375, 1.5];
  try {
    var root = document.documentElement;
    var store = window.localStorage;
    var theme = store.getItem("quorvane.theme.v1");
    if (theme === "light" || theme === "dark") root.setAttribute("data-theme", theme);
    var raw = store.getItem("quorvane.appearance.v1");
    var a = raw ? JSON.parse(raw) : {};
    if (!a || typeof a !== "object") a = {};
    if (typeof a.colorTheme === "string") root.setAttribute("data-color-theme", a.colorTheme);
    if (a.density === "compact") root.setAttribute("data-density", "compact");
    if (fonts.indexOf(a.font) >= 0) root.setAttribute("data-font", a.font);
    if (codeFonts.indexOf(a.codeFont) >= 0) root.setAttribute("data-code-font", a.codeFont);
    if (["light", "medium", "bold"].indexOf(a.fontWeight) >= 0) root.setAttribute("data-font-weight", a.fontWeight);
    if (["tight", "relaxed", "loose"].indexOf(a.lineSpacing) >= 0) root.setAttribute("data-line-spacing", a.lineSpacing);
    if (a.motion === "reduce" || a.motion === "full") root.setAttribute("data-motion", a.motion);
    if (a.contrast === true) root.setAttribute("data-contrast", "more");
    if (a.underlineLinks === true) root.setAttribute("data-underline-links", "on");
    if (a.focusRings === true) root.setAttribute("data-focus-rings", "always");
    if (typeof a.textScale === "number" && isFinite(a.textScale)) {
      // The first scale strictly nearer wins, starting from 1: a tie keeps 1, else the smaller.
      var best = 1;
      for (var i = 0; i < scales.length; i++) {
        if (Math.abs(scales[i] - a.textScale) < Math.abs(best - a.textScale)) best = scales[i];
      }
      if (best !== 1) root.style.setProperty("--ts", String(best));
    }
    var css = store.getItem("quorvane.appearance.css.v1");
    if (css) {
      var style = document.createElement("style");
      style.id = "qv-color-theme";
      style.textContent = css;
      document.head.appendChild(style);
    }
  } catch {
    /* storage off or a broken record: the page's script applies the defaults */
  }
})();

/* Preloads the embedded faces and glows the first screen draws with, so its first paint is already
   in them: otherwise it paints in a fallback face, looks up every fallback family, and paints all
   over again when the faces arrive (and a glow would come a frame late). Only what it will draw
   with, since an unused preload is a console warning: the interface face unless another font is
   chosen; the connect screen's display faces and glow only while no account is stored on this
   device; the sidebar's glow once one is, unless a colour theme paints the sidebar its own way. */
(function () {
  try {
    var root = document.documentElement;
    var store = window.localStorage;
    var signedIn = store.getItem("quorvane.accounts.v2") !== null || store.getItem("quorvane.server") !== null;
    var theme = root.getAttribute("data-color-theme");
    var used = {
      ui: !root.hasAttribute("data-font"),
      connect: !signedIn,
      hallway: signedIn && (theme === null || theme === "quorvane"),
    };
    var links = document.querySelectorAll('link[rel="qv-preload"]');
    for (var i = 0; i < links.length; i++) {
      if (used[links[i].getAttribute("data-for")] === true) links[i].rel = "preload";
    }
  } catch {
    /* storage off: faces and glows load when first drawn */
  }
})();
