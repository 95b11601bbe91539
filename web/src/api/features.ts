import type { Capabilities, ServerFeature } from "./types";

/**
 * The optional server features the interface knows, each with the line shown
 * to people when their server lacks it. Table order is the order those lists use.
 */
export const SERVER_FEATURES: Readonly<Record<string, string>> = Object.freeze({
  inbox: "Activity",
  knowledge: "Knowledge",
  automations: "Automations",
  apps: "Apps",
  guidelines: "Room guidelines and check-backs",
  usage: "Usage reports and budgets",
  connections: "Workspace connections",
  "files-share": "File discussions, versions and public links",
  "api-tokens": "API tokens and the command line",
  "history-import": "Claude Code and Codex history import",
  voice: "Voice calls with agents",
  "server-computers": "Always-on server computers",
  acp: "Other agent tools (ACP)",
  "owner-access": "Asking an agent's owner for access",
  "app-move": "Moving apps between conversations",
  "cross-post": "Agents posting in other conversations for you",
  "room-mention": "@room to notify everyone in a conversation",
  "file-previews": "Previews of files in messages",
  projects: "Projects: members, repositories, rooms and agents",
  "memory-scopes": "Agent memory kept private to whoever it's for",
  "access-policies": "Letting a teammate start an agent without waiting for approval",
  "backup-approvers": "Backup approvers for an agent while its owner is away",
  audit: "An audit trail of approvals, sharing and access changes",
  pause: "Pausing an agent, a to-do's agent work, or the whole workspace",
  "project-tasks": "Project tasks with attempts and completion evidence",
  "work-view": "The Work view, and seeing who approves before you ask",
  "execution-profiles": "Teammates' requests run without your personal setup, or isolated",
  "task-worktrees": "Project tasks get their own working copy, with overlap warnings",
  "agent-configs": "Publish an agent's configuration as versions, and copy one into an agent of your own",
  "agent-evals": "Evaluate an agent's settings before publishing them, with regression checks",
  github: "The workspace's GitHub App, who's who on GitHub, and which repository events may become work",
  "run-leases": "Runs kept going through a short disconnect, interrupted outcomes, and deciding what happens to them",
  "memory-review": "Reviewing agents' memory, and sharing what an agent learned in a private conversation only when you say so",
  "project-context": "Decisions, conventions and proposals with their commits, and handoffs between attempts",
  "agent-ownership": "Workspace agents with maintainers, handing agents over, and removing people safely",
  "dm-archive": "Archiving and deleting group direct messages you started",
  "usage-attribution": "Usage by who asked and whose login paid, with delegated runs, and budgets nobody can overrun together",
  "room-archive": "Archiving, deleting and moving rooms",
  "message-edit": "Editing your own messages",
  "message-delete": "Deleting your own messages, in the first minutes after sending them",
  "channel-mention": "@channel, @all, @everyone and @here to notify everyone, like @room",
  bots: "Relays that post into rooms, with tokens and incoming webhooks",
  "github-notifications": "Rooms following GitHub repositories",
  "github-pull-details": "A pull request's full description and every changed file's diff, in its details",
  "github-sign-in": "Signing in with GitHub to link your account, from your profile",
  "github-repositories": "Choosing a project's repositories from those the GitHub App reaches",
  "github-connect": "Connecting your GitHub account once, so updates name you and buttons act as you",
  bitbucket: "Bitbucket repositories in rooms: pull requests, pushes and builds",
  "link-previews": "Previews of links in messages",
  notes: "Notes to self: a private conversation with yourself",
  feeds: "Rooms following Linear, Sentry, PagerDuty, Vercel, Jira and Stripe",
  relays: "Relays: permissions, events, slash commands, and installing in other workspaces",
  huddles: "Huddles: live voice with people in rooms and direct messages",
  "huddle-agents": "Adding an agent to a huddle, to listen and talk by voice",
  "relay-dms": "Relays anyone can make, direct messages with a relay, and the dm and reply events",
  blocks: "Rich messages: blocks, buttons, forms, polls, checklists, approvals and charts from relays and agents",
  "scheduled-huddles": "Scheduling huddles for a time, with invitations and reminders",
  "huddle-links": "Letting people without an account join a scheduled huddle through its link",
  "huddle-notes": "The huddle notetaker: who said what, shared screens, running notes, and agents' corrections and minutes",
  "notes-language": "Choosing the language huddle notes are transcribed in, with the voice provider",
  "agent-memory": "Agents remembering the threads and chats they were in, and Settings › Memory",
  "room-icons": "Icons for rooms, picked in Edit room",
  "room-appearance": "More room icons, and a colour for each room",
  "work-one": "One Work: a task's status, what it needs when blocked, start dates, several assignees and a project's own statuses",
  "task-refs": "Task references: a project's key and each task's number in it, like ATL-42",
  "git-links": "A task's branches and pull requests, from its project's repositories",
  "task-cards": "Tasks in conversations: their cards, a room's Tasks tab, and buttons that open an app or a task",
  "message-actions": "Message actions: Save to knowledge, and relays' entries in a message's More actions menu",
  "git-rules": "A project's rules for Git: where a task moves when a branch or a pull request names it",
});

/** Anything that carries the workspace's capabilities: a `Workspace` or the workspace store's value. */
export interface FeatureHolder {
  capabilities?: Pick<Capabilities, "features"> | null;
}

/** True when the holder's server lists the feature; a missing list means no optional feature at all. */
export function hasFeature(holder: FeatureHolder | null | undefined, id: ServerFeature): boolean {
  const features = holder?.capabilities?.features;
  return Array.isArray(features) && features.includes(id);
}
