import { createHash, randomBytes, scryptSync, timingSafeEqual } from "node:crypto";

/**
 * Password hashing and session tokens. Even a stand-in never keeps a password
 * in the clear: passwords are stored as "scrypt$<salt>$<hash>", tokens only as
 * their SHA-256 digest, and both are compared in constant time.
 */

const KEY_LENGTH = 32;
const SCRYPT_COST = { N: 16384, r: 8, p: 1 };

export function hashPassword(password: string): string {
  const salt = randomBytes(16);
  const hash = scryptSync(password.normalize("NFC"), salt, KEY_LENGTH, SCRYPT_COST);
  return `scrypt$${salt.toString("base64")}$${hash.toString("base64")}`;
}

export function verifyPassword(password: string, stored: string): boolean {
  const [scheme, saltText, hashText] = stored.split("$");
  if (scheme !== "scrypt" || !saltText || !hashText) return false;
  const expected = Buffer.from(hashText, "base64");
  const actual = scryptSync(password.normalize("NFC"), Buffer.from(saltText, "base64"), expected.length, SCRYPT_COST);
  return actual.length === expected.length && timingSafeEqual(actual, expected);
}

function newToken(): string {
  return `qv_${randomBytes(32).toString("base64url")}`;
}

export function tokenDigest(token: string): string {
  return createHash("sha256").update(token, "utf8").digest("hex");
}

/** Sessions by token digest; a lookup confirms the digest in constant time. */
export class TokenTable {
  private sessions = new Map<string, { userId: string; createdAt: string }>();

  issue(userId: string): string {
    const token = newToken();
    this.sessions.set(tokenDigest(token), { userId, createdAt: new Date().toISOString() });
    return token;
  }

  userFor(token: string): string | null {
    const digest = tokenDigest(token);
    for (const [key, session] of this.sessions) {
      if (timingSafeEqual(Buffer.from(key, "hex"), Buffer.from(digest, "hex"))) return session.userId;
    }
    return null;
  }

  revoke(token: string): boolean {
    return this.sessions.delete(tokenDigest(token));
  }

  revokeUser(userId: string): number {
    let count = 0;
    for (const [key, session] of this.sessions) {
      if (session.userId === userId) {
        this.sessions.delete(key);
        count++;
      }
    }
    return count;
  }

  revokeAll(): number {
    const count = this.sessions.size;
    this.sessions.clear();
    return count;
  }
}
