import { useEffect, useState, type ButtonHTMLAttributes, type ReactNode } from "react";
import { Icon, type AnyIconName } from "./Icon";

type ButtonVariant = "primary" | "secondary" | "ghost" | "danger" | "link" | "agent";
type ButtonSize = "sm" | "md" | "lg";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
  icon?: AnyIconName;
  iconRight?: AnyIconName;
  full?: boolean;
}

export function Button({
  variant = "primary",
  size = "md",
  icon,
  iconRight,
  full,
  className,
  type = "button",
  children,
  ...rest
}: ButtonProps) {
  const iconSize = size === "sm" ? 14 : 16;
  const classes = ["qv-btn", `qv-btn--${variant}`, `qv-btn--${size}`];
  if (full) classes.push("qv-btn--full");
  if (className) classes.push(className);
  return (
    <button type={type} className={classes.join(" ")} {...rest}>
      {icon ? <Icon name={icon} size={iconSize} /> : null}
      {children}
      {iconRight ? <Icon name={iconRight} size={iconSize} /> : null}
    </button>
  );
}

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, "type"> {
  icon: AnyIconName;
  label: string;
  size?: "sm" | "md";
  onDark?: boolean;
}

export function IconButton({ icon, label, size = "md", onDark, className, ...rest }: IconButtonProps) {
  const classes = ["qv-iconbtn"];
  if (size === "sm") classes.push("qv-iconbtn--sm");
  if (onDark) classes.push("qv-iconbtn--dark");
  if (className) classes.push(className);
  return (
    <button type="button" title={label} aria-label={label} className={classes.join(" ")} {...rest}>
      <Icon name={icon} size={size === "sm" ? 14 : 16} />
    </button>
  );
}

const CONFIRM_ARMED_MS = 4000;

export interface ConfirmButtonProps {
  children: ReactNode;
  confirmLabel: ReactNode;
  onConfirm: () => void;
  size?: ButtonSize;
  variant?: ButtonVariant;
  icon?: AnyIconName;
  disabled?: boolean;
}

/** A destructive action in two presses: the first arms it for four seconds, the second acts. */
export function ConfirmButton({
  children,
  confirmLabel,
  onConfirm,
  size = "sm",
  variant = "secondary",
  icon,
  disabled,
}: ConfirmButtonProps) {
  const [armed, setArmed] = useState(false);

  useEffect(() => {
    if (!armed) return;
    const timer = setTimeout(() => setArmed(false), CONFIRM_ARMED_MS);
    return () => clearTimeout(timer);
  }, [armed]);

  if (armed) {
    return (
      <Button
        size={size}
        variant="danger"
        icon="triangle-alert"
        disabled={disabled}
        onClick={() => {
          setArmed(false);
          onConfirm();
        }}
      >
        {confirmLabel}
      </Button>
    );
  }
  return (
    <Button size={size} variant={variant} icon={icon} disabled={disabled} onClick={() => setArmed(true)}>
      {children}
    </Button>
  );
}
