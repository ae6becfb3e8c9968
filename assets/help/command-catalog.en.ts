// Command reference of the help page, English edition: the commands the launcher and the
// command line accept, with example lines. Shown by the help document "commands".

export interface DocCommandExampleRow {
  line: string;
  hint: string;
}

export interface DocCommandExampleSection {
  title?: string | null;
  rows: DocCommandExampleRow[];
}

export interface DocCommandItem {
  command: string;
  label: string;
  description?: string | null;
  exampleSections?: DocCommandExampleSection[] | null;
}

export const commandDocCatalogItems: DocCommandItem[] = [
  {
    command: "paste",
    label: "Paste",
    description: "Pastes an item from the clipboard history. Indexes start at 0; -n gives the position instead (= index + 1). With -c / --current it counts in the current sort order.",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "paste", hint: "Paste the newest item (index 0)" },
          { line: "paste --next", hint: "Paste the next item in sequence" },
          { line: "paste 0", hint: "Paste the item at index 0" },
          { line: "paste -i 2", hint: "Paste the item at index 2" },
          { line: "paste -n 1", hint: "Paste the 1st item (same as index 0)" },
          { line: "paste -c", hint: "Paste the first item in the current sort order" },
          { line: "paste 3 -c", hint: "Paste index 3 in the current sort order" },
          { line: "paste -n 2 -c", hint: "Paste the 2nd item in the current sort order" },
        ],
      },
      {
        title: "From the older clip forms",
        rows: [
          { line: "clip paste 0", hint: "Same as paste 0" },
          { line: "clip paste_current", hint: "Same as paste -c" },
          { line: "clip paste_current 1", hint: "Same as paste 1 -c" },
        ],
      },
    ],
  },
  {
    command: "clip",
    label: "Clipboard",
    description: "Shows or hides the clipboard window, turns capture on and off, handles a change by hand, pins the window and more. Quillmarsh must be able to reach the running host process to carry it out.",
    exampleSections: [
      {
        title: "Window and tabs",
        rows: [
          { line: "clip show", hint: "Show the clipboard window" },
          { line: "clip hide", hint: "Hide the clipboard window" },
          { line: "clip toggle", hint: "Toggle between shown and hidden" },
          { line: "clip show_or_hide", hint: "Hide when shown, otherwise show" },
          { line: "clip close", hint: "Close (works like hide)" },
          { line: "clip show -t clip", hint: "Show and switch to the clipboard tab" },
          { line: "clip show -t favor", hint: "Show and switch to the favorites tab" },
          { line: "clip show --focus-search", hint: "Show and focus the search box" },
          { line: "clip show -t clip --focus-search", hint: "Switch to the clipboard tab and focus the search box" },
        ],
      },
      {
        title: "Capture and data",
        rows: [
          { line: "clip start", hint: "Start capturing the clipboard" },
          { line: "clip stop", hint: "Stop capturing the clipboard" },
          { line: "clip start_or_stop", hint: "Toggle capturing" },
          { line: "clip handle", hint: "Handle one clipboard change by hand" },
          { line: "clip import_old_data", hint: "Kept for history; does nothing" },
        ],
      },
      {
        title: "Pinning and other options",
        rows: [
          { line: "clip -p true", hint: "Pin the window" },
          { line: "clip -p false", hint: "Unpin the window" },
          { line: "clip -p toggle", hint: "Toggle pinning" },
          { line: "clip -s", hint: "Show the window (short form)" },
          { line: "clip hide --fold", hint: "Hide and fold" },
          { line: "clip show --loc …", hint: "Show at the given position" },
        ],
      },
      {
        title: "search, kept for compatibility (turned into clip / favor)",
        rows: [
          { line: "search", hint: "Same as clip show -t clip --focus-search" },
          { line: "search clip", hint: "Search in the clipboard tab" },
          { line: "search favor", hint: "Search in the favorites tab" },
          { line: "search show", hint: "Show and focus the search box" },
          { line: "search hide", hint: "Hide the window" },
          { line: "search show_or_hide favor", hint: "Toggle the search of the favorites tab" },
        ],
      },
    ],
  },
  {
    command: "favor",
    label: "Favorites",
    description: "Opens, hides or closes a favorites side panel; a favorites id picks the panel, -a closes them all.",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "favor show", hint: "Show the default favorites panel" },
          { line: "favor show <id>", hint: "Show the favorites with the given id" },
          { line: "favor show -i <id>", hint: "Show the favorites with the given id" },
          { line: "favor show_or_hide", hint: "Toggle the favorites panel" },
          { line: "favor hide", hint: "Hide the favorites panel" },
          { line: "favor hide -i <id>", hint: "Hide the panel with the given id" },
          { line: "favor close", hint: "Close the favorites panel" },
          { line: "favor close -a", hint: "Close every favorites panel" },
        ],
      },
    ],
  },
  {
    command: "collect",
    label: "Collect",
    description: "Adds the clipboard, a text, a link, an icon and more to the favorites; some kinds are placeholders for now.",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "collect clip", hint: "Add the current clipboard content" },
          { line: "collect clipboard", hint: "Same as collect clip" },
          { line: "collect text", hint: "Add a text" },
          { line: "collect text -t Title -d Content", hint: "Add a text with a title and content" },
          { line: "collect link", hint: "Add a link" },
          { line: "collect icon", hint: "Add an icon" },
          { line: "collect file", hint: "Reserved, not implemented yet" },
        ],
      },
    ],
  },
  {
    command: "setting",
    label: "Settings",
    description: "Opens the settings window on the given page; the page name is a SettingPageEnum name (any letter case), and a name it cannot read opens global.",
    exampleSections: [
      {
        title: "Common pages",
        rows: [
          { line: "setting", hint: "Without a page name: global" },
          { line: "setting global", hint: "Open the general settings" },
          { line: "setting favor", hint: "Open the favorites settings" },
          { line: "setting panel", hint: "Open the panel settings" },
          { line: "setting menu", hint: "Open the Super Menu settings" },
          { line: "setting clip", hint: "Open the clipboard settings" },
          { line: "setting clip_filter", hint: "Open the clipboard filter settings" },
          { line: "setting user", hint: "Open the user settings" },
          { line: "setting explorer", hint: "Open the file manager settings" },
          { line: "setting textAction", hint: "Open the text action settings" },
          { line: "setting magic", hint: "Open the magic settings" },
        ],
      },
      {
        title: "Menu pages",
        rows: [
          { line: "setting menu_global", hint: "Open the general menu settings" },
          { line: "setting menu_favor", hint: "Open the favorites menu settings" },
          { line: "setting menu_file", hint: "Open the file menu settings" },
          { line: "setting menu_window", hint: "Open the window menu settings" },
        ],
      },
    ],
  },
  {
    command: "menu",
    label: "Super Menu",
    description: "Pops up one of the Super Menus; bind a shortcut to the dedicated actions “File menu” / “Window menu” / “Super Menu” rather than editing var:cmd by hand. The file menu also takes -f with a semicolon-separated list of file paths.",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "menu window", hint: "Pop up the window menu" },
          { line: "menu text", hint: "Pop up the text menu" },
          { line: "menu bookmarks", hint: "Pop up the bookmarks menu" },
          { line: "menu clipboard", hint: "Pop up the clipboard menu" },
          { line: "menu file", hint: "Pop up the file menu" },
          { line: "menu file -f C:\\a.txt;C:\\b.txt", hint: "Pop up the file menu for the given files" },
          { line: "menu favor", hint: "Pop up the favorites menu" },
          { line: "menu super", hint: "Pop up the Super Menu" },
          { line: "menu reopen", hint: "Reopen the last menu" },
          { line: "menu reopen --show", hint: "Reopen and show the menu" },
          { line: "menu reopen --autorun", hint: "Skipped when run automatically" },
        ],
      },
    ],
  },
  {
    command: "panel",
    label: "Panel",
    description: "Opens, toggles or hides the panel of a favorite; -i takes a current id or an old number (mapped to its id).",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "panel show <id>", hint: "Open the panel of the given favorite" },
          { line: "panel show -i <id>", hint: "Open the panel with the given id" },
          { line: "panel toggle -i <id>", hint: "Toggle the given panel" },
          { line: "panel hide -i <id>", hint: "Hide the given panel" },
        ],
      },
    ],
  },
  {
    command: "winp",
    label: "Window position (debugging)",
    description: "Moves or resizes the window in front or the one whose hwnd is given; mostly for debugging or automation.",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "winp", hint: "Show where the window in front is" },
          { line: "winp -h 0x12345", hint: "Give the target window handle" },
          { line: "winp -m left", hint: "Move to the left of the screen" },
          { line: "winp -p 10 20", hint: "Move to 10, 20" },
          { line: "winp -p 0 0 100 200", hint: "SetWindowPos quadruple" },
          { line: "winp -s 800 600", hint: "Resize to 800 x 600" },
        ],
      },
    ],
  },
];
