import type { SettingsTarget } from "../workspace/navigation";
import type { WorkspaceServices } from "../workspace-admin/services";

/** The frame's width as the sections lay out by it. */
export interface SettingsLayout {
  /** Content narrower than 1000 px. */
  compact: boolean;
  /** Content narrower than 860 px. */
  narrow: boolean;
}

/** What the settings shell hands every section body it mounts. */
export interface SectionProps {
  target: SettingsTarget;
  layout: SettingsLayout;
  services: WorkspaceServices;
  onNavigate: (target: SettingsTarget | null) => void;
  onBack: () => void;
  onAddServer: () => void;
  onOpenConversation: (id: string) => void;
  /** Opens another workspace section (Skills sends people to Storage, for one). */
  go: (workspaceSection: string) => void;
  /** The item a section opens at: "t:<service>" for Connections opened at a service. */
  openItem?: string;
}
