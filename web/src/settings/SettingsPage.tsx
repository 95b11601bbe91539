import { Suspense, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useCustomEmoji } from "../emoji/customEmoji";
import type { SettingsTarget } from "../workspace/navigation";
import { TitleBar } from "../ui/TitleBar";
import { inShell, SHELL_DRAG_REGION_ATTRIBUTE } from "../lib/shell";
import { serverLabel } from "../api/serverAddress";
import { Avatar, Icon, PartBoundary, Tabs, useElementWidth, useEscapeLayer, type AnyIconName } from "../ui";
import { useWorkspace } from "../workspace/context";
import { agentsListedFor } from "../workspace/agentRules";
import { WorkspaceTile } from "../workspace/WorkspaceSwitcher";
import { useWorkspaceServices } from "../workspace-admin/services";
import { offeredPhrases, SECTION_BODIES } from "./bodies";
import { hasBody } from "../workspace/builtSections";
import { SectionIconContext, SectionLayout } from "./blocks";
import { startFind } from "./find";
import { hitHint, searchSettings, SECTION_PHRASES, type SearchMatch } from "./search";
import type { SectionProps, SettingsLayout } from "./sectionProps";
import {
  CONNECTION_SERVICES,
  SETTINGS_GROUPS,
  activeEntryFor,
  mergedKeyFor,
  mergedParts,
  navigationEntries,
  useRememberedSection,
  type NavFacts,
  type SettingsEntry,
} from "./sections";
import "./settings.css";

export interface SettingsPageProps {
  target: SettingsTarget;
  onNavigate: (target: SettingsTarget | null) => void;
  onBack: () => void;
  onAddServer: () => void;
  onOpenConversation: (id: string) => void;
}

const DRAWER_BELOW = 860;

function SettingsNavItem({ entry, active, hint, onPick }: { entry: SettingsEntry; active: boolean; hint?: string; onPick: () => void }) {
  const hasMeta = entry.meta !== undefined && entry.meta !== null && entry.meta !== "";
  const tone = entry.tone ?? "count";
  return (
    <button
      type="button"
      className={active ? "qv-navitem st-navitem qv-navitem--active" : "qv-navitem st-navitem"}
      aria-current={active ? "page" : undefined}
      onClick={onPick}
    >
      <span className="qv-navitem__glyph">{entry.leading ?? <Icon name={entry.icon} size={15} />}</span>
      <span className="qv-navitem__label">
        {entry.label}
        {hint ? <span className="st-navitem__hint">{hint}</span> : null}
      </span>
      {hasMeta ? (
        <span className={`st-navitem__meta st-navitem__meta--${tone}`}>
          {tone === "on" || tone === "warn" ? <span className="st-navitem__dot" /> : null}
          {entry.meta}
        </span>
      ) : null}
    </button>
  );
}

const groupLabel = (group: string, workspaceName: string) =>
  group === "workspace" ? workspaceName : (SETTINGS_GROUPS.find((g) => g.id === group)?.label ?? "Settings");

interface NavProps {
  entries: readonly SettingsEntry[];
  present: readonly string[];
  activeKey: string | null;
  phrases: Record<string, readonly string[]>;
  onPick: (target: SettingsTarget) => void;
  onBack: () => void;
}

function SettingsNav({ entries, present, activeKey, phrases, onPick, onBack }: NavProps) {
  const { me, user, account, state } = useWorkspace();
  const [query, setQuery] = useState("");
  const matches = useMemo(() => searchSettings(entries, query, present, phrases), [entries, query, present, phrases]);
  const workspaceName = state.workspace.name;
  const name = user.name || me.displayName;
  const profile = entries.find((e) => e.key === "profile");

  const open = (match: SearchMatch, find?: string) => {
    const value = find ?? match.hits[0]?.find ?? "";
    onPick(value ? { ...match.entry.target, find: value } : { ...match.entry.target });
  };

  let list: ReactNode;
  if (query.trim()) {
    list =
      matches.length === 0 ? (
        <p className="st-nav__none">Nothing matches “{query.trim()}”. Try a word like font, invite or storage.</p>
      ) : (
        <div className="st-nav__results">
          <h3 className="st-nav__group">{matches.length === 1 ? "1 match" : `${matches.length} matches`}</h3>
          {matches.map((match) => (
            <div key={match.entry.key} className="st-match">
              <SettingsNavItem entry={match.entry} active={false} hint={hitHint(match.hits)} onPick={() => open(match)} />
              {match.hits.length > 1 ? (
                <div className="st-match__hits">
                  {match.hits.slice(0, 6).map((hit) => (
                    <button key={hit.title} type="button" className="st-match__hit" onClick={() => open(match, hit.find)}>
                      <Icon name="chevron-right" size={12} />
                      {hit.title}
                    </button>
                  ))}
                </div>
              ) : null}
            </div>
          ))}
        </div>
      );
  } else {
    list = SETTINGS_GROUPS.map((group) => {
      const inGroup = entries.filter((e) => e.group === group.id);
      if (inGroup.length === 0) return null;
      return (
        <div key={group.id} className="st-nav__section">
          <h3 className="st-nav__group">{groupLabel(group.id, workspaceName)}</h3>
          {inGroup.map((entry) => (
            <SettingsNavItem key={entry.key} entry={entry} active={entry.key === activeKey} onPick={() => onPick(entry.target)} />
          ))}
        </div>
      );
    });
  }

  return (
    <aside className="st-nav qv-hallway" aria-label="Settings">
      <TitleBar />
      <div className="st-nav__top" {...{ [SHELL_DRAG_REGION_ATTRIBUTE]: "" }}>
        <button type="button" className="st-nav__back" title="Back to rooms (Esc)" onClick={onBack}>
          <Icon name="arrow-left" size={15} />
          Rooms
        </button>
      </div>
      <h1 className="st-nav__title">Settings</h1>
      <div className="st-search">
        <Icon name="search" size={14} className="st-search__icon" />
        <input
          type="search"
          className="st-search__input"
          placeholder="Search settings"
          aria-label="Search settings"
          value={query}
          onChange={(event) => setQuery(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Escape" && query) {
              event.preventDefault();
              event.stopPropagation();
              setQuery("");
            } else if (event.key === "Enter" && matches[0]) {
              event.preventDefault();
              open(matches[0]);
            }
          }}
        />
        {query ? (
          <button type="button" className="st-search__clear" aria-label="Clear the search" onClick={() => setQuery("")}>
            <Icon name="x" size={13} />
          </button>
        ) : null}
      </div>
      <nav className="st-nav__list">{list}</nav>
      {profile ? (
        <button type="button" className="st-nav__me" title="Your profile" onClick={() => onPick(profile.target)}>
          <Avatar name={name} handle={me.handle} photo={me.photoUrl ?? user.photoUrl ?? null} size={28} />
          <span className="st-nav__me-text">
            <span className="st-nav__me-name">{name}</span>
            <span className="st-nav__me-where">
              <WorkspaceTile id={state.workspace.id} name={workspaceName} logo={state.workspace.logoUrl ?? null} size={12} />
              {workspaceName} · {serverLabel(account.server)}
            </span>
          </span>
        </button>
      ) : null}
    </aside>
  );
}

function SettingsCrumb({ entry, drawer, workspaceName, onMenu }: { entry: SettingsEntry | null; drawer: boolean; workspaceName: string; onMenu: () => void }) {
  return (
    <div className="st-crumb" {...{ [SHELL_DRAG_REGION_ATTRIBUTE]: "" }}>
      {drawer ? (
        <button type="button" className="st-crumb__menu" aria-label="Show all settings" onClick={onMenu}>
          <Icon name="panel-left-open" size={16} />
        </button>
      ) : null}
      {entry ? <Icon name={entry.icon} size={14} className="st-crumb__icon" /> : null}
      <span className="st-crumb__group">{entry ? groupLabel(entry.group, workspaceName) : "Settings"}</span>
      {entry ? (
        <>
          <Icon name="chevron-right" size={12} className="st-crumb__sep" />
          <span className="st-crumb__label">{entry.label}</span>
        </>
      ) : null}
      {drawer ? null : (
        <span className="st-crumb__hint">
          <kbd>Esc</kbd> to close
        </span>
      )}
    </div>
  );
}

function Loading() {
  return <div className="st-loading">Loading…</div>;
}

/** One part of an entry: its body, marked so that a search can jump to it. */
function Part({ partKey, first, props }: { partKey: string; first: boolean; props: SectionProps }) {
  const Body = SECTION_BODIES[partKey];
  if (!Body) return null;
  return (
    <div data-settings-part={partKey} className={first ? undefined : "st-part"}>
      {/* A section that can't be drawn leaves the others and the settings' navigation working. */}
      <PartBoundary what={`the settings section ${partKey}`} at={`${partKey}|${JSON.stringify(props.target)}`} place="section" back={{ label: "Close settings", onClick: props.onBack }}>
        <Suspense fallback={<Loading />}>
          <Body {...props} />
        </Suspense>
      </PartBoundary>
    </div>
  );
}

/** The settings page: navigation, breadcrumb and the content of the active entry. */
export function SettingsPage({ target, onNavigate, onBack, onAddServer, onOpenConversation }: SettingsPageProps) {
  const ws = useWorkspace();
  const { state, capabilities, me } = ws;
  const services = useWorkspaceServices(ws);
  const customEmoji = useCustomEmoji();
  const [page, setPage] = useState<HTMLDivElement | null>(null);
  const [content, setContent] = useState<HTMLDivElement | null>(null);
  const pageWidth = useElementWidth(page, 1200);
  const contentWidth = useElementWidth(content, 1200);
  const drawer = pageWidth < DRAWER_BELOW;
  const [menu, setMenu] = useState(false);
  const main = useRef<HTMLDivElement>(null);

  const facts: NavFacts = {
    features: capabilities.features ?? [],
    isOwner: me.role === "owner",
    workspaceName: state.workspace.name,
    capabilities,
    people: ws.people.length,
    customEmoji: customEmoji.length,
    agents: agentsListedFor(ws.agents, me.id).length,
    computers: { online: Object.values(state.gateways).filter((g) => g.online).length, total: Object.keys(state.gateways).length },
    hasBody,
  };
  const { entries, present } = navigationEntries(facts);
  const phrases = useMemo(() => offeredPhrases(SECTION_PHRASES, inShell), []);

  // The remembered section of each group, and the one the target asks for.
  const accountIds = present.filter((k) => k.startsWith("account:") && mergedKeyFor(k, present) === k).map((k) => k.slice(8));
  const workspaceIds = entries.filter((e) => e.key.startsWith("workspace:")).map((e) => e.key.slice(10));
  const wantedAccount =
    target.tab === "account" ? (target.accountPart ?? (target.accountSection === "ai-tools" ? "ai" : undefined)) : undefined;
  const wantedWorkspace =
    target.tab === "workspace" && target.workspaceSection
      ? CONNECTION_SERVICES.includes(target.workspaceSection)
        ? "connections"
        : target.workspaceSection
      : undefined;
  // The id of the entry a wanted section is shown under, when that entry belongs to the group.
  const leadOf = (group: "account" | "workspace", id: string | undefined) => {
    const lead = id ? mergedKeyFor(`${group}:${id}`, present) : "";
    return lead.startsWith(`${group}:`) ? lead.slice(group.length + 1) : undefined;
  };
  const shown = (key: string) => entries.some((e) => e.key === mergedKeyFor(key, present));
  const [accountId, chooseAccount] = useRememberedSection("account", accountIds, leadOf("account", wantedAccount));
  const [workspaceId, chooseWorkspace] = useRememberedSection("workspace", workspaceIds, leadOf("workspace", wantedWorkspace));

  // A tab whose body isn't built, or a section that isn't offered, lands where a missing feature does.
  let effective: SettingsTarget = target;
  if ((target.tab === "agents" || target.tab === "computers") && !hasBody(target.tab)) effective = { tab: "profile" };
  if (target.tab === "account" && !(wantedAccount && shown(`account:${wantedAccount}`))) {
    effective = { ...target, accountPart: accountId || undefined, accountSection: undefined };
  }
  if (target.tab === "workspace" && !(wantedWorkspace && shown(`workspace:${wantedWorkspace}`))) {
    effective = { ...target, workspaceSection: workspaceId || undefined };
  }
  if (target.tab === "workspace" && workspaceIds.length === 0) effective = { tab: "profile" };
  const active = activeEntryFor(effective, entries, present, { account: accountId || null, workspace: workspaceId || null });
  const activeKey = active.entry?.key ?? null;

  useEffect(() => {
    if (!drawer) setMenu(false);
  }, [drawer]);

  // Escape: the drawer first, then settings (saving a field being typed in).
  useEscapeLayer(true, onBack, { element: { current: page } });
  useEscapeLayer(menu, () => setMenu(false));

  // Find and highlight whenever the target (or what it asks to find) changes.
  useEffect(() => {
    const area = main.current;
    if (!area || !active.find) return;
    return startFind(area, active.find);
    // A new target object re-runs the jump even for the same find value.
  }, [target, active.find]);

  // "AI tools": scrolled to the top on the next frame.
  useEffect(() => {
    if (target.accountSection !== "ai-tools") return;
    const frame = requestAnimationFrame(() => document.getElementById("ai-tools")?.scrollIntoView({ block: "start" }));
    return () => cancelAnimationFrame(frame);
  }, [target]);

  const layout: SettingsLayout = { compact: contentWidth < 1000, narrow: contentWidth < 860 };
  const service = target.tab === "workspace" ? target.workspaceSection : undefined;
  const sectionProps: SectionProps = {
    target,
    layout,
    services,
    onNavigate,
    onBack,
    onAddServer,
    onOpenConversation,
    go: (workspaceSection) => pick({ tab: "workspace", workspaceSection }),
    openItem: service && CONNECTION_SERVICES.includes(service) ? `t:${service}` : undefined,
  };
  const pick = (next: SettingsTarget) => {
    if (drawer) setMenu(false);
    if (next.tab === "account" && next.accountPart) chooseAccount(mergedKeyFor(`account:${next.accountPart}`, present).slice(8));
    if (next.tab === "workspace" && next.workspaceSection) chooseWorkspace(mergedKeyFor(`workspace:${next.workspaceSection}`, present).slice(10));
    onNavigate(next);
  };

  let body: ReactNode = null;
  const icon: AnyIconName | null = active.entry && effective.tab !== "agents" ? active.entry.icon : null;
  if (activeKey === "profile") {
    const parts = mergedParts("profile", present);
    body = (
      <div className="st-stack">
        {parts.map((key, i) => (
          <Part key={key} partKey={key} first={i === 0 || !hasBody(parts[0]!)} props={sectionProps} />
        ))}
      </div>
    );
  } else if (activeKey && (effective.tab === "agents" || effective.tab === "computers")) {
    body = <Part partKey={activeKey} first props={sectionProps} />;
  } else if (activeKey && (effective.tab === "account" || effective.tab === "workspace")) {
    const group = effective.tab;
    const sections = entries
      .filter((e) => e.key.startsWith(`${group}:`))
      .map((e) => ({ id: e.key.slice(group.length + 1), label: e.label, icon: e.icon, meta: e.meta, tone: e.tone }));
    const parts = mergedParts(activeKey, present);
    // Connections and Relays share one entry as two tabs rather than one page after the other.
    const tabbed = activeKey === "workspace:connections" && parts.includes("workspace:bots");
    const tab = target.workspaceSection === "bots" || target.find === "part:workspace:bots" ? "bots" : "connections";
    body = (
      <SectionLayout
        hosted
        sections={sections}
        active={activeKey.slice(group.length + 1)}
        onSelect={(id) => pick(group === "account" ? { tab: "account", accountPart: id } : { tab: "workspace", workspaceSection: id })}
        label={group === "account" ? "Your account" : state.workspace.name}
      >
        {tabbed ? (
          <>
            <Tabs
              tabs={[
                { id: "connections", label: "Connections" },
                { id: "bots", label: "Relays" },
              ]}
              value={tab}
              onChange={(id) => pick({ tab: "workspace", workspaceSection: id })}
            />
            <div className="st-tabpanel" data-settings-part={`workspace:${tab}`}>
              <Part partKey={`workspace:${tab}`} first props={sectionProps} />
            </div>
          </>
        ) : (
          parts.map((key, i) => <Part key={key} partKey={key} first={i === 0} props={sectionProps} />)
        )}
      </SectionLayout>
    );
  }

  const classes = ["st", "st--shell"];
  if (drawer) classes.push("st--drawer");
  if (menu) classes.push("st--menu");
  const nav = <SettingsNav entries={entries} present={present} activeKey={activeKey} phrases={phrases} onPick={pick} onBack={onBack} />;

  return (
    <div ref={setPage} className={classes.join(" ")}>
      {drawer ? (
        <>
          {menu ? <div className="st-scrim" onClick={() => setMenu(false)} /> : null}
          <div className="st-drawer" hidden={!menu}>
            {nav}
          </div>
        </>
      ) : (
        nav
      )}
      <div ref={setContent} className="st-content">
        <SettingsCrumb entry={active.entry} drawer={drawer} workspaceName={state.workspace.name} onMenu={() => setMenu(true)} />
        <div ref={main} className="st-main">
          <SectionIconContext.Provider value={icon}>{body}</SectionIconContext.Provider>
        </div>
      </div>
    </div>
  );
}
