import { createContext } from "react";
import chameleon from "../assets/portraits/chameleon.png";
import deer from "../assets/portraits/deer.png";
import hare from "../assets/portraits/hare.png";
import hedgehog from "../assets/portraits/hedgehog.png";
import lynx from "../assets/portraits/lynx.png";
import sheet from "../assets/portraits/portraits.png";
import raven from "../assets/portraits/raven.png";
import redPanda from "../assets/portraits/red-panda.png";
import seal from "../assets/portraits/seal.png";
import snowLeopard from "../assets/portraits/snow-leopard.png";
import tortoise from "../assets/portraits/tortoise.png";

/** The built-in agent portraits: square pictures, by portrait id. */
export const PORTRAIT_ASSETS: Readonly<Record<string, string>> = Object.freeze({
  "red-panda": redPanda,
  lynx,
  hare,
  raven,
  tortoise,
  deer,
  seal,
  hedgehog,
  chameleon,
  "snow-leopard": snowLeopard,
});

/** Four upright portraits side by side (2172 × 724). */
export const PORTRAITS_SHEET: string = sheet;

export interface AgentIdentity {
  id: string;
  photoUrl?: string | null;
  portraitId?: string | null;
}

export interface AgentIdentityValue {
  /** The workspace the identities belong to (the avatar scope). */
  scope: string;
  /** By agent id, handle or display name. */
  identities: ReadonlyMap<string, AgentIdentity>;
}

/** Agents' pictures as the workspace store knows them; portraits read it. */
export const AgentIdentityContext = createContext<AgentIdentityValue>({ scope: "", identities: new Map() });
