/*
 * Which areas behind the frame's controls are in the interface yet. A button,
 * menu entry or shortcut whose area isn't here is not shown at all, so no
 * control does nothing; the area that builds it turns its own line on, and
 * its controls show again where they always were.
 */
export const LANDED_AREAS = {
  // Settings: Ctrl+, and every entry that opens Settings (the user menu, the workspace menu, the
  // welcome steps' "Add a computer" and "New agent").
  settings: true,

  // Onboarding: the workspace menu's "Join with an invite code" and "Create a workspace".
  onboarding: true,

  // Direct messages: "New message" and "New direct message".
  newDirectMessage: true,

  // Creating and browsing rooms: "Create or browse rooms", and a reference to a room not joined.
  roomDialogs: true,

  // A room's details: "Edit room", "Edit topic" and "Invite people".
  roomEditing: true,

  // Bringing an agent into a conversation: "Bring in an agent" and "Add an agent".
  bringAgent: true,

  // The new-agent wizard: the sidebar's "New agent" and "Set up your first agent".
  newAgentWizard: true,

  // Profile cards: a person's name or picture in a message head opens their card.
  profileCards: true,

  // Relay cards: a relay's name or picture in a message head opens its card.
  relayCards: true,
};

export type LandedArea = keyof typeof LANDED_AREAS;

/** Whether the area behind a control is in the interface, so the control may show. */
export function landed(area: LandedArea): boolean {
  return LANDED_AREAS[area];
}
