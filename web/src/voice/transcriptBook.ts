import type { ProviderStep } from "./providerEvents";

export type TurnRole = "caller" | "agent";

export interface TranscriptTurn {
  id: string;
  role: TurnRole;
  text: string;
  final: boolean;
  at: string;
  sent: boolean;
}

/** A turn as the server keeps it. */
export interface SentTurn {
  id: string;
  role: TurnRole;
  text: string;
  at: string;
  /** In a huddle, who spoke a caller turn (their identity there); the server adds their name. */
  speaker?: string;
  speakerName?: string;
}

/** The turns of one conversation with the voice provider, built from its word-by-word steps. */
export class TranscriptBook {
  private turns = new Map<string, TranscriptTurn>();

  constructor(private now: () => Date = () => new Date()) {}

  private turn(id: string, role: TurnRole): TranscriptTurn {
    let turn = this.turns.get(id);
    if (!turn) {
      turn = { id, role, text: "", final: false, at: this.now().toISOString(), sent: false };
      this.turns.set(id, turn);
    }
    return turn;
  }

  /** Applies one step; true when the book changed. */
  apply(step: ProviderStep): boolean {
    switch (step.kind) {
      case "turn-start":
        if (!step.id || this.turns.has(step.id)) return false;
        this.turn(step.id, step.role);
        return true;
      case "words": {
        if (!step.id || !step.delta) return false;
        const turn = this.turn(step.id, step.role);
        if (turn.final) return false;
        turn.text += step.delta;
        return true;
      }
      case "said": {
        if (!step.id) return false;
        const turn = this.turn(step.id, step.role);
        turn.text = step.text.trim() || turn.text.trim();
        turn.final = true;
        turn.sent = false;
        return true;
      }
      default:
        return false;
    }
  }

  /** The turns with words, in the order they began. */
  list(): TranscriptTurn[] {
    return [...this.turns.values()].filter((t) => t.text.trim() !== "").sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0));
  }

  /** The final turns not yet handed to the server, marked as handed. */
  takeUnsent(): SentTurn[] {
    const out: SentTurn[] = [];
    for (const turn of this.list()) {
      if (!turn.final || turn.sent) continue;
      turn.sent = true;
      out.push({ id: turn.id, role: turn.role, text: turn.text.trim(), at: turn.at });
    }
    return out;
  }

  markUnsent(ids: readonly string[]): void {
    for (const id of ids) {
      const turn = this.turns.get(id);
      if (turn) turn.sent = false;
    }
  }

  everything(): SentTurn[] {
    return this.list().map((t) => ({ id: t.id, role: t.role, text: t.text.trim(), at: t.at }));
  }
}
