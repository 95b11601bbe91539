import type { InputHTMLAttributes, ReactNode, Ref, TextareaHTMLAttributes } from "react";
import { Icon } from "./Icon";

export interface FieldProps {
  label?: ReactNode;
  hint?: ReactNode;
  error?: ReactNode;
  children: ReactNode;
}

/** A labelled control with its hint, or its error in place of the hint. */
export function Field({ label, hint, error, children }: FieldProps) {
  return (
    <label className="qv-field">
      {label ? <span className="qv-field__label">{label}</span> : null}
      {children}
      {error ? (
        <span className="qv-field__error">{error}</span>
      ) : hint ? (
        <span className="qv-field__hint">{hint}</span>
      ) : null}
    </label>
  );
}

function join(...parts: (string | false | undefined | null)[]) {
  return parts.filter(Boolean).join(" ");
}

export interface TextInputProps extends InputHTMLAttributes<HTMLInputElement> {
  mono?: boolean;
  invalid?: boolean;
  ref?: Ref<HTMLInputElement>;
}

export function TextInput({ mono, invalid, className, ...rest }: TextInputProps) {
  return (
    <input
      className={join("qv-input", mono && "qv-input--mono", invalid && "qv-input--invalid", className)}
      aria-invalid={invalid || undefined}
      {...rest}
    />
  );
}

export interface TextAreaProps extends TextareaHTMLAttributes<HTMLTextAreaElement> {
  invalid?: boolean;
  ref?: Ref<HTMLTextAreaElement>;
}

export function TextArea({ invalid, rows = 4, className, ...rest }: TextAreaProps) {
  return (
    <textarea
      rows={rows}
      className={join("qv-input", invalid && "qv-input--invalid", className)}
      aria-invalid={invalid || undefined}
      {...rest}
    />
  );
}

interface ChoiceOption {
  id: string;
  label: ReactNode;
  tag?: ReactNode;
  detail?: ReactNode;
  warning?: ReactNode;
  risky?: boolean;
  disabled?: boolean;
}

export interface ChoicesProps {
  legend?: ReactNode;
  options: ChoiceOption[];
  value: string | null | undefined;
  onChange: (id: string) => void;
  name: string;
}

/** A group of radio choices drawn as cards. */
export function Choices({ legend, options, value, onChange, name }: ChoicesProps) {
  return (
    <fieldset className="qv-choices" role="radiogroup">
      {legend ? <legend className="qv-choices__legend">{legend}</legend> : null}
      {options.map((option) => {
        const checked = option.id === value;
        return (
          <label
            key={option.id}
            className={join(
              "qv-choice",
              checked && "qv-choice--checked",
              option.risky && "qv-choice--risky",
              option.disabled && "qv-choice--disabled",
            )}
          >
            <input
              className="qv-visually-hidden-input"
              type="radio"
              name={name}
              value={option.id}
              checked={checked}
              disabled={option.disabled}
              onChange={() => onChange(option.id)}
            />
            <span className="qv-choice__radio" aria-hidden="true" />
            <span className="qv-choice__body">
              <span className="qv-choice__label">
                {option.label}
                {option.tag ? <span className="qv-choice__tag">{option.tag}</span> : null}
              </span>
              {option.detail ? <span className="qv-choice__detail">{option.detail}</span> : null}
              {checked && option.warning ? (
                <span className="qv-choice__warn">
                  <Icon name="shield-alert" size={14} />
                  {option.warning}
                </span>
              ) : null}
            </span>
          </label>
        );
      })}
    </fieldset>
  );
}

export interface ToggleProps {
  label: ReactNode;
  detail?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled?: boolean;
}

export function Toggle({ label, detail, checked, onChange, disabled }: ToggleProps) {
  return (
    <label className={join("qv-choice qv-toggle", checked && "qv-choice--checked", disabled && "qv-choice--disabled")}>
      <span className="qv-choice__body">
        <span className="qv-choice__label">{label}</span>
        {detail ? <span className="qv-choice__detail">{detail}</span> : null}
      </span>
      <input
        className="qv-visually-hidden-input"
        type="checkbox"
        role="switch"
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="qv-run__switch" aria-hidden="true" />
    </label>
  );
}
