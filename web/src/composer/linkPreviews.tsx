import { useEffect, useMemo, useReducer, useState, type CSSProperties, type MouseEvent } from "react";
import { hasFeature } from "../api/features";
import { openExternal } from "../lib/shell";
import { textOrAbsent } from "../lib/outside";
import { DrawingBoundary, Icon } from "../ui";
import { useOptionalWorkspace } from "../workspace/context";

/*
 * Preview cards of the links in a message: asked of the server once per
 * server and address for the life of the page, shown under messages and under
 * the composer while writing.
 */

export interface LinkPreview {
  url: string;
  siteName?: string;
  title?: string;
  description?: string;
  image?: string;
  imageLarge?: boolean;
  imageOnly?: boolean;
  icon?: string;
  color?: string;
}

type Entry = Promise<void> | LinkPreview | null;

const cache = new Map<string, Entry>();

/** How previews are asked for: the server address (the cache is per server) and the call. */
export interface PreviewSource {
  server: string;
  fetch(url: string): Promise<unknown>;
}

const plainObject = (value: unknown): Record<string, unknown> | null =>
  value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : null;

const CSS_COLOUR = /^(?:#[0-9a-f]{3,8}|[a-z]{3,20}|(?:rgb|hsl)a?\([\d\s.,%/+-]{1,60}\))$/i;

/** A picture's address: an http(s) one only. */
function pictureOf(value: unknown): string | undefined {
  return typeof value === "string" && /^https?:\/\//i.test(value.trim()) ? value.trim() : undefined;
}

/**
 * The server's answer read as a preview: a part of the wrong type is left out, so a title that
 * isn't text shows as no title. The one reading of previews; nothing else takes them raw.
 */
function previewOf(answer: unknown, url: string): LinkPreview | null {
  const preview = plainObject(plainObject(answer)?.preview);
  if (!preview) return null;
  // Keyed by the address asked for, so removing a card names the link in the body.
  const read: LinkPreview = { url };
  const siteName = textOrAbsent(preview.siteName);
  const title = textOrAbsent(preview.title);
  const description = textOrAbsent(preview.description);
  const image = pictureOf(preview.image);
  const icon = pictureOf(preview.icon);
  const color = textOrAbsent(preview.color);
  if (siteName) read.siteName = siteName;
  if (title) read.title = title;
  if (description) read.description = description;
  if (image) read.image = image;
  if (icon) read.icon = icon;
  if (preview.imageLarge === true) read.imageLarge = true;
  if (preview.imageOnly === true && image) read.imageOnly = true;
  if (color && CSS_COLOUR.test(color.trim())) read.color = color.trim();
  return read;
}

/**
 * Starts the requests for addresses not yet asked of this server and calls
 * `settled` as each one ends; answers the previews already known, in order.
 */
export function requestLinkPreviews(source: PreviewSource, urls: readonly string[], settled: () => void): LinkPreview[] {
  const found: LinkPreview[] = [];
  for (const url of urls) {
    const key = `${source.server}|${url}`;
    const entry = cache.get(key);
    if (entry === undefined) {
      const pending = source
        .fetch(url)
        .then(
          (answer) => previewOf(answer, url),
          () => null,
        )
        .then((preview) => {
          cache.set(key, preview);
          settled();
        });
      cache.set(key, pending);
    } else if (entry && !(entry instanceof Promise)) {
      found.push(entry);
    }
  }
  return found;
}

/** Forgets every preview (tests). */
export function clearLinkPreviewCache(): void {
  cache.clear();
}

/** The loaded previews of the addresses, in their order; none without the server's "link-previews" feature. */
export function useLinkPreviews(urls: readonly string[]): LinkPreview[] {
  const workspace = useOptionalWorkspace();
  const enabled = Boolean(workspace && hasFeature(workspace, "link-previews"));
  const api = workspace?.api;
  const [version, bump] = useReducer((n: number) => n + 1, 0);
  const key = urls.join("\n");

  const source = useMemo<PreviewSource | null>(
    () => (api ? { server: api.server, fetch: (url: string) => api.linkPreview(url) } : null),
    [api],
  );

  const [previews, setPreviews] = useState<LinkPreview[]>([]);
  useEffect(() => {
    if (!enabled || !source || urls.length === 0) {
      setPreviews((current) => (current.length === 0 ? current : []));
      return undefined;
    }
    let live = true;
    setPreviews(requestLinkPreviews(source, urls, () => live && bump()));
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- `key` stands for the list of addresses
  }, [enabled, source, key, version]);
  return previews;
}

// ---------------------------------------------------------------------------------------
// Cards

function open(event: MouseEvent, url: string): void {
  event.preventDefault();
  openExternal(url).catch(() => undefined);
}

export interface LinkPreviewCardProps {
  preview: LinkPreview;
  onRemove?: () => void;
  compact?: boolean;
}

export function LinkPreviewCard({ preview, onRemove, compact = false }: LinkPreviewCardProps) {
  const [iconFailed, setIconFailed] = useState(false);
  const [imageFailed, setImageFailed] = useState(false);
  const imageOnly = Boolean(preview.imageOnly);
  const classes = ["qv-unfurl"];
  if (compact) classes.push("qv-unfurl--compact");
  if (imageOnly) classes.push("qv-unfurl--image");
  if (preview.image && !imageFailed && !imageOnly && !(preview.imageLarge && !compact)) classes.push("qv-unfurl--thumb");
  const style = preview.color ? ({ "--unfurl-edge": preview.color } as CSSProperties) : undefined;
  const large = imageOnly || (Boolean(preview.imageLarge) && !compact);
  const picture =
    preview.image && !imageFailed ? (
      large ? (
        <a
          className="qv-unfurl__image"
          href={preview.url}
          aria-label={preview.title || "Open the link"}
          onClick={(event) => open(event, preview.url)}
        >
          <img src={preview.image} alt="" loading="lazy" referrerPolicy="no-referrer" onError={() => setImageFailed(true)} />
        </a>
      ) : (
        <a className="qv-unfurl__thumb" href={preview.url} aria-hidden="true" tabIndex={-1} onClick={(event) => open(event, preview.url)}>
          <img src={preview.image} alt="" loading="lazy" referrerPolicy="no-referrer" onError={() => setImageFailed(true)} />
        </a>
      )
    ) : null;

  return (
    <div className={classes.join(" ")} style={style}>
      {!imageOnly ? (
        <div className="qv-unfurl__text">
          <div className="qv-unfurl__site">
            {preview.icon && !iconFailed ? (
              <img
                className="qv-unfurl__icon"
                src={preview.icon}
                alt=""
                width={16}
                height={16}
                loading="lazy"
                referrerPolicy="no-referrer"
                onError={() => setIconFailed(true)}
              />
            ) : (
              <Icon name="globe" size={14} />
            )}
            <span>{preview.siteName}</span>
          </div>
          {preview.title ? (
            <a className="qv-unfurl__title" href={preview.url} title={preview.url} onClick={(event) => open(event, preview.url)}>
              {preview.title}
            </a>
          ) : null}
          {preview.description ? <div className="qv-unfurl__desc">{preview.description}</div> : null}
        </div>
      ) : null}
      {picture}
      {onRemove ? (
        <button type="button" className="qv-unfurl__remove" aria-label="Remove this preview" title="Remove this preview" onClick={onRemove}>
          <Icon name="x" size={13} />
        </button>
      ) : null}
    </div>
  );
}

function LinkPreviewList({ previews, onRemove }: { previews: readonly LinkPreview[]; onRemove?: (url: string) => void }) {
  if (previews.length === 0) return null;
  return (
    <div className="qv-unfurls">
      {previews.map((preview) => (
        <DrawingBoundary key={preview.url} what="a link preview" fallback={null}>
          <LinkPreviewCard preview={preview} onRemove={onRemove ? () => onRemove(preview.url) : undefined} />
        </DrawingBoundary>
      ))}
    </div>
  );
}

/** The message row's part: a message's link previews, removable by its author. */
export function MessageLinkPreviews({ urls, onRemove }: { urls: string[]; onRemove?: (url: string) => void }) {
  const previews = useLinkPreviews(urls);
  return <LinkPreviewList previews={previews} onRemove={onRemove} />;
}
