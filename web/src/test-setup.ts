import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/dom";

// Views that load an area's code on first render (the page editor, the emoji data) can take
// seconds on a busy machine; waiting longer only slows a test that is failing anyway.
configure({ asyncUtilTimeout: 10_000 });
