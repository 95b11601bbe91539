// @vitest-environment jsdom
import { expect, it } from "vitest";
import { lockedDocument } from "./HtmlFrame";

const OUTSIDE = "https://stats.example.net";

it("keeps nothing that would load from elsewhere or run, and keeps the page's own words and data", () => {
  const locked = lockedDocument(`<!doctype html>
<html><head><title>Quarterly numbers</title>
<link rel="stylesheet" href="${OUTSIDE}/style.css"><link rel="icon" href="//stats.example.net/i.ico">
<link rel="stylesheet" href="data:text/css,p{color:red}">
<style>@import url("${OUTSIDE}/more.css"); body { background: url(${OUTSIDE}/bg.png) } h1 { background: url(data:image/png;base64,AAAA) }</style>
<script>fetch("${OUTSIDE}/script-ran")</script><base href="${OUTSIDE}/"><meta http-equiv="refresh" content="0;url=${OUTSIDE}">
</head><body onload="go()">
<h1>Quarterly numbers</h1>
<img src="${OUTSIDE}/pixel.png" srcset="${OUTSIDE}/2x.png 2x" alt="chart"><img src="data:image/png;base64,AAAA" alt="inline">
<div style="background-image: url('${OUTSIDE}/a.png')">styled</div>
<video poster="${OUTSIDE}/p.jpg"><source src="${OUTSIDE}/v.mp4"></video><iframe src="${OUTSIDE}/frame"></iframe>
<svg><image href="${OUTSIDE}/s.png"></image></svg>
<form action="${OUTSIDE}/form"><button>Claim your prize</button></form>
<a href="${OUTSIDE}/link">Read more</a><a href="javascript:go()">Run</a>
</body></html>`);
  const body = locked.slice(locked.indexOf("</head>"));
  expect(body).not.toMatch(/stats\.example\.net\/(?!link)|<script|<iframe|onload|javascript:|<base|refresh|@import/);
  expect(body).toContain("Quarterly numbers");
  expect(body).toContain('href="data:text/css,p{color:red}"');
  expect(body).toContain('src="data:image/png;base64,AAAA"');
  expect(body).toContain("url(data:image/png;base64,AAAA)");
  // A link loads nothing until it is followed, and the frame sends a click to a new window.
  expect(body).toContain(`<a href="${OUTSIDE}/link">Read more</a>`);
  expect(locked.startsWith('<!DOCTYPE html><head><meta http-equiv="Content-Security-Policy"')).toBe(true);
});
