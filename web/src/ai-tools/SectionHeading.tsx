import type { ReactNode } from "react";
import { SectionHeader } from "../settings/blocks";

/** A settings heading with an optional action, as the settings sections draw theirs. */
export function SectionHeading({ title, sub, action }: { title: ReactNode; sub?: ReactNode; action?: ReactNode }) {
  return <SectionHeader title={title} sub={sub} action={action} />;
}
