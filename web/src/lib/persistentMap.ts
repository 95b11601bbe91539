/*
 * A read-only map from string keys whose changed copies share what didn't change. Keys fall into
 * 32 buckets by a hash of the key; a change copies the 32 bucket slots and the one bucket it
 * touches, not every entry. A plain object of fifty keys costs about as much to copy as the rest
 * of a store event together, and the store copies its maps of rooms on nearly every event.
 *
 * Every change answers a new map (or the same one when nothing changed), so views can compare
 * maps by identity as they compare plain objects. Keys, values and entries come in the order the
 * keys were first set, as a plain object's would.
 */

const BUCKETS = 32;

/** Keys, values and insertion stamps of one bucket, side by side. */
interface Bucket<T> {
  readonly keys: readonly string[];
  readonly values: readonly T[];
  readonly stamps: readonly number[];
}

/** FNV-1a over the key's UTF-16 units, folded to a bucket. */
function bucketOf(key: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < key.length; i++) {
    hash ^= key.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193);
  }
  return (hash >>> 0) % BUCKETS;
}

function without<T>(list: readonly T[], at: number): T[] {
  const copy = list.slice();
  copy.splice(at, 1);
  return copy;
}

export class PersistentMap<T> {
  /** The entries in insertion order, worked out on first use: the map never changes. */
  private ordered: (readonly [string, T])[] | null = null;

  private constructor(
    private readonly buckets: readonly (Bucket<T> | undefined)[],
    /** How many keys the map holds. */
    readonly size: number,
    /** The stamp the next new key gets. */
    private readonly nextStamp: number,
  ) {}

  static empty<T>(): PersistentMap<T> {
    // Filled one by one so the engine keeps the slots as a packed array, which it copies fastest.
    const buckets: (Bucket<T> | undefined)[] = [];
    for (let i = 0; i < BUCKETS; i++) buckets.push(undefined);
    return new PersistentMap<T>(buckets, 0, 0);
  }

  /** A map of the object's own entries, or of the pairs in order (a later key wins). */
  static from<T>(source: Readonly<Record<string, T>> | Iterable<readonly [string, T]>): PersistentMap<T> {
    const pairs = Symbol.iterator in source ? (source as Iterable<readonly [string, T]>) : Object.entries(source as Record<string, T>);
    let map = PersistentMap.empty<T>();
    for (const [key, value] of pairs) map = map.set(key, value);
    return map;
  }

  get(key: string): T | undefined {
    const bucket = this.buckets[bucketOf(key)];
    if (!bucket) return undefined;
    const at = bucket.keys.indexOf(key);
    return at < 0 ? undefined : bucket.values[at];
  }

  has(key: string): boolean {
    const bucket = this.buckets[bucketOf(key)];
    return bucket !== undefined && bucket.keys.includes(key);
  }

  /** The map with `key` set to `value` (a held key keeps its place); this same map when it already holds exactly that. */
  set(key: string, value: T): PersistentMap<T> {
    const slot = bucketOf(key);
    const bucket = this.buckets[slot];
    const at = bucket ? bucket.keys.indexOf(key) : -1;
    if (bucket && at >= 0 && bucket.values[at] === value) return this;
    let next: Bucket<T>;
    if (!bucket) next = { keys: [key], values: [value], stamps: [this.nextStamp] };
    else if (at < 0) next = { keys: bucket.keys.concat(key), values: bucket.values.concat([value]), stamps: bucket.stamps.concat(this.nextStamp) };
    else {
      const values = bucket.values.slice();
      values[at] = value;
      next = { keys: bucket.keys, values, stamps: bucket.stamps };
    }
    const buckets = this.buckets.slice();
    buckets[slot] = next;
    return at < 0 ? new PersistentMap(buckets, this.size + 1, this.nextStamp + 1) : new PersistentMap(buckets, this.size, this.nextStamp);
  }

  /** The map without `key`; this same map when it doesn't hold it. */
  delete(key: string): PersistentMap<T> {
    const slot = bucketOf(key);
    const bucket = this.buckets[slot];
    const at = bucket ? bucket.keys.indexOf(key) : -1;
    if (!bucket || at < 0) return this;
    const buckets = this.buckets.slice();
    buckets[slot] =
      bucket.keys.length === 1
        ? undefined
        : { keys: without(bucket.keys, at), values: without(bucket.values, at), stamps: without(bucket.stamps, at) };
    return new PersistentMap(buckets, this.size - 1, this.nextStamp);
  }

  /** The entries in the order their keys were first set. */
  entries(): (readonly [string, T])[] {
    return this.inOrder().slice();
  }

  keys(): string[] {
    return this.inOrder().map(([key]) => key);
  }

  values(): T[] {
    return this.inOrder().map(([, value]) => value);
  }

  /** The entries as a plain object, for logs and tests. */
  toObject(): Record<string, T> {
    return Object.fromEntries(this.inOrder());
  }

  private inOrder(): readonly (readonly [string, T])[] {
    if (this.ordered) return this.ordered;
    const stamped: [number, string, T][] = [];
    for (const bucket of this.buckets) {
      if (!bucket) continue;
      for (let i = 0; i < bucket.keys.length; i++) stamped.push([bucket.stamps[i]!, bucket.keys[i]!, bucket.values[i]!]);
    }
    stamped.sort((a, b) => a[0] - b[0]);
    this.ordered = stamped.map(([, key, value]) => [key, value]);
    return this.ordered;
  }
}
