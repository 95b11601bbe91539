import { WorkspaceTile } from "../workspace/WorkspaceSwitcher";

/** The workspace's logo, or its monogram on its badge colour when there is none or it fails to load. */
export function WorkspaceLogo({ id, name, logo, size = 32 }: { id: string; name: string; logo?: string | null; size?: number }) {
  return <WorkspaceTile id={id} name={name} logo={logo} size={size} />;
}
