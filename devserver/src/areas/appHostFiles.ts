/*
 * The files of the apps this server ships: the "dashboard" template, which speaks the frame
 * protocol and lists its records, the "blank" page, and a test app that follows a link to another
 * page. They run in a sandbox without same-origin access, so they know only what the host posts.
 */

const PROTOCOL_SCRIPT = `
(function () {
  var state = { session: null, token: null, apiBase: null, app: null, env: null, entity: null };
  var pending = {};
  function post(message) { message.quorvane = 1; parent.postMessage(message, "*"); }
  function byId(id) { return document.getElementById(id); }
  function applyTheme(theme) {
    if (!theme) return;
    document.documentElement.setAttribute("data-mode", theme.mode);
    var t = theme.tokens || {};
    if (t.bg) document.body.style.background = t.bg;
    if (t.text) document.body.style.color = t.text;
    window.__themes = (window.__themes || 0) + 1;
  }
  function freshToken() {
    return new Promise(function (resolve, reject) {
      var id = "t" + Math.random().toString(16).slice(2);
      pending[id] = { resolve: resolve, reject: reject };
      post({ type: "token-request", session: state.session, id: id });
    });
  }
  function call(path, body, retried) {
    return fetch(state.apiBase + "/api/apps/" + encodeURIComponent(state.app.id) + path, {
      method: "POST",
      headers: { "Authorization": "Bearer " + state.token, "Content-Type": "application/json" },
      body: JSON.stringify(body)
    }).then(function (answer) {
      if (answer.status === 401 && !retried) {
        return freshToken().then(function (t) { state.token = t.token; return call(path, body, true); });
      }
      return answer.json();
    });
  }
  function load() {
    return call("/records/search", { env: state.env, filter: [], limit: 100 }).then(function (answer) {
      var list = byId("records");
      if (!list) return;
      list.textContent = "";
      var records = answer.records || [];
      state.entity = answer.entity || null;
      records.forEach(function (record) {
        var item = document.createElement("li");
        var data = record.data || {};
        item.textContent = String(data.title || data.name || record.key || record.id) + (data.status ? " · " + data.status : "");
        item.setAttribute("data-record", record.id);
        item.addEventListener("click", function () {
          post({ type: "open-record", session: state.session, entity: state.entity || "", id: record.id });
        });
        list.appendChild(item);
      });
      var count = byId("count");
      if (count) count.textContent = records.length + (records.length === 1 ? " record" : " records");
    }).catch(function (failure) {
      var status = byId("status");
      if (status) status.textContent = "Couldn't load the records: " + failure;
    });
  }
  window.addEventListener("message", function (event) {
    if (event.source !== parent) return;
    var message = event.data;
    if (!message || message.quorvane !== 1) return;
    window.__received = (window.__received || []).concat([message.type]);
    if (message.type === "init") {
      state.session = message.session;
      state.token = message.token;
      state.apiBase = message.apiBase;
      state.app = message.app;
      state.env = message.env;
      applyTheme(message.theme);
      var status = byId("status");
      if (status) status.textContent = "Signed in as " + message.viewer.name + " · " + message.env + " data";
      if (byId("records")) load();
    } else if (message.type === "token" && pending[message.id]) {
      var waiting = pending[message.id];
      delete pending[message.id];
      if (message.error) waiting.reject(message.error); else waiting.resolve(message);
    } else if (message.type === "theme") {
      applyTheme(message.theme);
    } else if (message.type === "records-changed") {
      var changes = byId("changes");
      if (changes) changes.textContent = "Changed: " + (message.ids || []).length;
      if (byId("records")) load();
    }
  });
  post({ type: "hello" });
})();
`;

const STYLE = `body{font:14px/1.45 system-ui,sans-serif;margin:16px;color:#1d2330}h1{font-size:18px;margin:0 0 4px}#status,#count,#changes{color:#6b7280;font-size:12px}ul{padding:0;list-style:none}li{padding:6px 8px;border:1px solid #d6dae1;border-radius:6px;margin:4px 0;cursor:pointer}`;

function page(title: string, body: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><title>${title}</title><link rel="stylesheet" href="app.css"></head><body>${body}<script src="app.js"></script></body></html>`;
}

export function dashboardFiles(name: string): Record<string, string> {
  return {
    "index.html": page(escapeHtml(name), `<h1>${escapeHtml(name)}</h1><p id="status">Waiting for Quorvane…</p><p id="count"></p><p id="changes"></p><ul id="records" aria-label="Records"></ul>`),
    "app.js": PROTOCOL_SCRIPT,
    "app.css": STYLE,
  };
}

export function blankFiles(name: string): Record<string, string> {
  return {
    "index.html": page(escapeHtml(name), `<h1>${escapeHtml(name)}</h1><p id="status">An empty page, for an agent to build on.</p>`),
    "app.js": PROTOCOL_SCRIPT,
    "app.css": STYLE,
  };
}

/** A test app whose link leads to another page of its own files. */
export function linkFollowingFiles(name: string): Record<string, string> {
  return {
    ...blankFiles(name),
    "index.html": page(escapeHtml(name), `<h1>${escapeHtml(name)}</h1><p id="status">Waiting for Quorvane…</p><a id="away" href="other.html">Go to another page</a>`),
    "other.html": page("Another page", `<h1>Another page</h1><p id="status">Not an app page.</p>`),
  };
}

function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" })[c]!);
}
