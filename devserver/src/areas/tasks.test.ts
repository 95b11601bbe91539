import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { listenAs, signedIn, type Started, startServer } from "../testing.ts";

type Item = { task: { id: string; title: string; ref?: string; stage: string; statusId: string; canEdit: boolean; status: string }; needsYou: string | null; statusName: string };

async function launch(who: Awaited<ReturnType<typeof signedIn>>) {
  const projects = (await who.call("GET", "/api/projects")).body.projects as { id: string; name: string; myRole: string }[];
  return projects.find((p) => p.name === "Launch")!;
}

const byTitle = (items: Item[], title: string) => items.find((i) => i.task.title === title)!;

describe("project tasks", () => {
  let s: Started;
  before(async () => (s = await startServer({ testControls: true })));
  beforeEach(async () => {
    await s.call("POST", "/api/_test/reset");
  });
  after(() => s.close());

  it("lists tasks by scope with why each needs the viewer, and keeps a private project to its members", async () => {
    const maya = await signedIn(s);
    const priya = await signedIn(s, "priya@example.com");
    const project = await launch(maya);
    assert.equal(project.myRole, "member");
    const mine = (await maya.call("GET", "/api/todos?scope=you")).body.tasks as Item[];
    assert.equal(byTitle(mine, "Pick the launch date").needsYou, "unblock");
    assert.ok(byTitle(mine, "Send the invoice to Northwind"), "personal to-dos are the viewer's tasks too");
    const team = (await maya.call("GET", `/api/todos?scope=project:${project.id}&q=${encodeURIComponent("pricing")}`)).body.tasks as Item[];
    assert.deepEqual(team.map((i) => [i.task.ref, i.statusName]), [["LCH-6", "QA"]]);
    // The project's own list is the same as its scope's.
    const own = (await maya.call("GET", `/api/projects/${project.id}/tasks`)).body.tasks as Item[];
    const scoped = (await maya.call("GET", `/api/todos?scope=project:${project.id}`)).body.tasks as Item[];
    assert.deepEqual(own.map((i) => i.task.id), scoped.map((i) => i.task.id));
    assert.ok(own.length > 1);
    // Maya reads Theo's own task but can't change it.
    const stickers = byTitle((await maya.call("GET", "/api/todos?scope=team")).body.tasks, "Order the launch stickers");
    assert.equal(stickers.task.canEdit, false);
    assert.equal((await maya.call("POST", `/api/todos/${stickers.task.id}/move`, { stage: "doing" })).status, 403);
    // Priya is not in it: no project, no tasks, no way in.
    assert.equal(await launch(priya), undefined);
    assert.equal((await priya.call("GET", `/api/todos?scope=project:${project.id}`)).status, 404);
    assert.equal((await priya.call("GET", `/api/projects/${project.id}/tasks`)).status, 404);
    assert.equal((await priya.call("GET", `/api/todos/${stickers.task.id}`)).status, 404);
    assert.deepEqual((await priya.call("GET", "/api/todos?scope=team")).body.tasks, []);
  });

  it("moves a task, asks what a blocked one needs, and lets whoever it waits on answer", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const project = await launch(maya);
    const items = (await maya.call("GET", `/api/todos?scope=project:${project.id}`)).body.tasks as Item[];
    const draft = byTitle(items, "Draft the launch announcement").task;
    const statuses = (await maya.call("GET", `/api/projects/${project.id}/statuses`)).body.statuses as { id: string; name: string; kind: string }[];
    const blocked = statuses.find((c) => c.kind === "blocked")!;
    const qa = statuses.find((c) => c.name === "QA")!;

    const moved = (await maya.call("POST", `/api/todos/${draft.id}/move`, { statusId: qa.id })).body;
    assert.deepEqual([moved.stage, moved.statusId], ["review", qa.id]);
    const noNeed = await maya.call("POST", `/api/todos/${draft.id}/move`, { statusId: blocked.id });
    assert.equal(noNeed.status, 400);
    assert.match(noNeed.body.error ?? noNeed.body.message, /Say what it needs first/);

    const socket = await listenAs(s, theo);
    await maya.call("POST", `/api/todos/${draft.id}/move`, { statusId: blocked.id, blocked: { needs: "The final logo", onMemberId: theo.memberId } });
    const told = await socket.next("todo.updated");
    assert.equal((told.todo as { stage: string }).stage, "blocked");
    assert.match((told.notice as { text: string }).text, /needs you/);
    const theoList = (await theo.call("GET", "/api/todos?scope=you&attention=1")).body.tasks as Item[];
    assert.equal(byTitle(theoList, "Draft the launch announcement").needsYou, "unblock");
    const answered = (await theo.call("POST", `/api/todos/${draft.id}/unblock`, { answer: "Attached in #design" })).body;
    assert.deepEqual([answered.stage, answered.statusId, answered.blocked], ["review", qa.id, null]);
    socket.ws.close();
  });

  it("lets maintainers change the columns, refusing a name taken in any case", async () => {
    const maya = await signedIn(s);
    const theo = await signedIn(s, "theo@example.com");
    const project = await launch(theo);
    assert.equal((await maya.call("POST", `/api/projects/${project.id}/statuses`, { name: "Design QA", kind: "review" })).status, 403);
    const taken = await theo.call("POST", `/api/projects/${project.id}/statuses`, { name: "qa", kind: "review" });
    assert.equal(taken.status, 409);
    assert.match(taken.body.error ?? taken.body.message, /There's already a column called qa/);
    const statuses = (await theo.call("GET", `/api/projects/${project.id}/statuses`)).body.statuses as { id: string; name: string; builtIn: boolean }[];
    const qa = statuses.find((c) => c.name === "QA")!;
    assert.equal((await theo.call("DELETE", `/api/projects/${project.id}/statuses/${statuses[0]!.id}`)).status, 409);
    assert.equal((await theo.call("DELETE", `/api/projects/${project.id}/statuses/${qa.id}`)).status, 200);
    const pricing = byTitle((await maya.call("GET", `/api/todos?scope=project:${project.id}`)).body.tasks, "Check the pricing page copy");
    assert.equal(pricing.statusName, "In review");
  });

  it("gives the room's project to its readers", async () => {
    const maya = await signedIn(s);
    const rooms = (await maya.call("GET", "/api/conversations")).body as { id: string; name?: string }[];
    const design = rooms.find((r) => r.name === "design")!;
    const general = rooms.find((r) => r.name === "general")!;
    assert.equal((await maya.call("GET", `/api/rooms/${design.id}/project`)).body.project.name, "Launch");
    assert.equal((await maya.call("GET", `/api/rooms/${general.id}/project`)).body.project, null);
  });
});
