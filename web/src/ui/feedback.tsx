import type { ReactNode } from "react";
import { Icon, type AnyIconName } from "./Icon";

type BannerTone = "warning" | "danger" | "info" | "agent";

const BANNER_ICONS: Record<BannerTone, AnyIconName> = {
  warning: "wifi-off",
  danger: "circle-alert",
  info: "info",
  agent: "sparkle",
};

export interface BannerProps {
  tone?: BannerTone;
  icon?: AnyIconName;
  children: ReactNode;
  action?: ReactNode;
}

export function Banner({ tone = "warning", icon, children, action }: BannerProps) {
  return (
    <div className={`qv-banner qv-banner--${tone}`} role={tone === "danger" ? "alert" : "status"}>
      <Icon name={icon ?? BANNER_ICONS[tone]} size={15} className="qv-banner__icon" />
      <span className="qv-banner__text">{children}</span>
      {action}
    </div>
  );
}

export interface EmptyStateProps {
  icon?: AnyIconName;
  children: ReactNode;
  action?: ReactNode;
  className?: string;
}

export function EmptyState({ icon, children, action, className }: EmptyStateProps) {
  return (
    <div className={className ? `qv-empty ${className}` : "qv-empty"}>
      {icon ? (
        <span className="qv-empty__icon" aria-hidden="true">
          <Icon name={icon} size={18} />
        </span>
      ) : null}
      <div className="qv-empty__text">{children}</div>
      {action}
    </div>
  );
}

export function Divider({ children, align = "center" }: { children?: ReactNode; align?: "center" | "start" }) {
  return (
    <div className={align === "start" ? "qv-divider qv-divider--plain" : "qv-divider"} role="separator">
      {children ? <span className="qv-divider__text">{children}</span> : null}
    </div>
  );
}
