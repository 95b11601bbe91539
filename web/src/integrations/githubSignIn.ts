import { useEffect, useState } from "react";
import { hasFeature } from "../api/features";
import { useWorkspace } from "../workspace/context";
import { githubApi } from "./feeds";

/*
 * Whether this member has linked GitHub and signed in with it: asked once per server, workspace and
 * member, and forgotten after connecting or disconnecting.
 */

const cache = new Map<string, Promise<boolean | null>>();

export function clearGithubSignInCache(): void {
  cache.clear();
}

/** Loads (or reuses) the answer: null when sign-in is off or the answer failed. */
export function githubSignedIn(server: string, token: string | null, workspaceId: string, memberId: string): Promise<boolean | null> {
  const key = `${server}|${workspaceId}|${memberId}`;
  let answer = cache.get(key);
  if (!answer) {
    const api = githubApi(server, token, workspaceId);
    answer = Promise.all([api.settings(), api.links()]).then(
      ([settings, links]) => (settings.signIn ? links.some((l) => l.memberId === memberId && Boolean(l.signedInAt)) : null),
      () => null,
    );
    cache.set(key, answer);
  }
  return answer;
}

/** Null unless enabled on a server with "github-connect"; then whether this member signed in with GitHub, once known. */
export function useGithubSignedIn(enabled: boolean): boolean | null {
  const ws = useWorkspace();
  const on = enabled && hasFeature(ws, "github-connect");
  const workspaceId = ws.api.workspaceId ?? "";
  const [answer, setAnswer] = useState<boolean | null>(null);
  useEffect(() => {
    if (!on) {
      setAnswer(null);
      return;
    }
    let live = true;
    void githubSignedIn(ws.account.server, ws.account.token, workspaceId, ws.me.id).then((value) => live && setAnswer(value));
    return () => {
      live = false;
    };
  }, [on, ws.account.server, ws.account.token, workspaceId, ws.me.id]);
  return on ? answer : null;
}
