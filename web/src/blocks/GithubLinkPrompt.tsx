import { useState } from "react";
import { errorText } from "../api/errors";
import { useGithubApi } from "../integrations/feeds";
import { clearGithubSignInCache, useGithubSignedIn } from "../integrations/githubSignIn";
import { openExternal } from "../lib/shell";
import { useToast } from "../ui";
import "../conversations/conversations.css";

/** "@a", "@a or @b", "@a, @b or @c". */
export function loginChoices(logins: readonly string[]): string {
  const named = logins.map((login) => `@${login}`);
  if (named.length < 2) return named.join("");
  return `${named.slice(0, -1).join(", ")} or ${named[named.length - 1]}`;
}

/** Under a code-hosting update that names logins nobody linked: asks a viewer who hasn't linked theirs. */
export function GithubLinkPrompt({ logins }: { logins: readonly string[] }) {
  const signedIn = useGithubSignedIn(true);
  const github = useGithubApi();
  const toast = useToast();
  const [started, setStarted] = useState(false);
  if (signedIn !== false) return null;
  if (started) return <p className="qv-bk-linkprompt">Finish connecting in your browser. GitHub updates will name you from then on.</p>;
  const connect = async () => {
    try {
      const { url } = await github.signIn({ act: true });
      await openExternal(url);
      clearGithubSignInCache();
      setStarted(true);
    } catch (failure) {
      toast(errorText(failure), { tone: "danger" });
    }
  };
  return (
    <p className="qv-bk-linkprompt">
      Are you {loginChoices(logins)}?{" "}
      <button type="button" className="qv-linkbutton" onClick={() => void connect()}>
        Connect GitHub
      </button>{" "}
      so updates name you and tell you what concerns you.
    </p>
  );
}
