/* Shows the app's first screen before the app's script has run, then starts the app.

   The build draws the two screens the app opens on into this page as templates (see
   src/app/firstScreens.tsx): the connect screen on a device with no account, the opening screen
   while a signed-in workspace loads. This picks the one the app will draw from what the device
   has stored (the same choice the session makes), puts it in the root and starts the app's script
   once that frame is painted. The app then adopts these elements as its own first render
   (src/app/firstScreenAdoption.tsx). Until it has, the copy is inert: nothing can be typed into it
   or clicked, so nothing is lost.

   Keep chosenScreen() equal to the session's first choice: firstScreens.test.tsx holds them side
   by side. A state it doesn't know shows nothing ahead and the app draws as usual. */
(function () {
  var entry = document.querySelector("link[data-qv-entry]");
  // A development page starts the app from its own script tag and has no templates.
  if (!entry) return;

  function isText(value) {
    return typeof value === "string";
  }

  /** "connect", "opening", or null for a screen drawn only by the app (the sign-in screen). */
  function chosenScreen(store) {
    var text = store.getItem("quorvane.accounts.v2");
    var state;
    try {
      state = text ? JSON.parse(text) : null;
    } catch {
      state = null;
    }
    if (!state || typeof state !== "object" || !Array.isArray(state.accounts)) {
      // An address stored by an older version opens its sign-in screen.
      var legacy = store.getItem("quorvane.server");
      return legacy && legacy.trim() ? null : "connect";
    }
    var servers = [];
    for (var i = 0; i < state.accounts.length; i++) {
      var a = state.accounts[i];
      if (a && typeof a === "object" && isText(a.server) && a.server && isText(a.token) && a.token && isText(a.userId)) {
        servers.push(a.server);
      }
    }
    var pending = state.pendingServer;
    if (isText(pending) && pending && servers.indexOf(pending) < 0) return null;
    var active = state.active && typeof state.active === "object" && isText(state.active.server) ? state.active.server : "";
    return active && servers.indexOf(active) >= 0 ? "opening" : "connect";
  }

  function showFirstScreen() {
    var root = document.getElementById("root");
    var screen = chosenScreen(window.localStorage);
    var template = screen && document.getElementById("qv-first-" + screen);
    if (!root || root.firstChild || !template) return false;
    var copy = template.content.cloneNode(true);
    // The templates carry a browser page's strip of window lights; in the desktop app the window's
    // own title bar stands there instead, except on macOS, where the app draws a strip of its own
    // that the templates don't have: nothing is drawn ahead there.
    if (window.qt && window.qt.webChannelTransport) {
      if (/Macintosh|Mac OS X/.test(navigator.userAgent)) return false;
      var strips = copy.querySelectorAll(".qv-titlebar");
      for (var s = 0; s < strips.length; s++) strips[s].remove();
    }
    // The copy takes no focus: the app gives it to the marked field when it takes the copy over.
    var focused = copy.querySelectorAll("[autofocus]");
    for (var f = 0; f < focused.length; f++) {
      focused[f].removeAttribute("autofocus");
      focused[f].setAttribute("data-qv-autofocus", "");
    }
    for (var child = copy.firstElementChild; child; child = child.nextElementSibling) child.setAttribute("inert", "");
    root.appendChild(copy);
    return true;
  }

  var started = false;
  function start() {
    if (started) return;
    started = true;
    var script = document.createElement("script");
    script.type = "module";
    script.crossOrigin = "anonymous";
    script.src = entry.href;
    document.head.appendChild(script);
  }

  var shown = false;
  try {
    shown = showFirstScreen();
  } catch {
    /* nothing drawn ahead: the app draws its first screen itself */
  }
  if (shown && document.visibilityState === "visible") {
    // After the frame that paints it; a hidden window paints no frame, so it never waits long.
    requestAnimationFrame(function () {
      setTimeout(start, 0);
    });
    setTimeout(start, 200);
  } else {
    start();
  }
})();
