// The screen kit in one include: the character-mode terminal every module talks through, and
// its modal widgets. A module takes the terminal from its Run and never touches curses.
//
//   terminal.h           cells, surfaces, the Terminal base, key traps
//   window.h             framed, titled windows over what is shown
//   key.h, exit.h        keys, and how a widget was left
//   curses_terminal.h    the terminal for people; scripted_terminal.h the one for tests
//   encoding.h           Windows-1250 <-> UTF-8, at the terminal's edge only
//   menu.h, barmenu.h    pop-up menus of bars, the bar menu of pads
//   field.h, form.h      entry fields with pictures and checks, entry screens of several fields
//   confirm.h            one-character confirmations
//   message.h            message windows and timed notices
//   radio.h, buttons.h   radio buttons, push buttons; dialog.h moves between controls with Tab
//   list.h               pick lists (with marks), file lists, the file-open dialog
//   grid.h               the browse grid over a table, list lines from table rows
//   help.h, pager.h      help pages, the text pager
#pragma once

#include "platform/screen/barmenu.h"
#include "platform/screen/buttons.h"
#include "platform/screen/confirm.h"
#include "platform/screen/dialog.h"
#include "platform/screen/exit.h"
#include "platform/screen/field.h"
#include "platform/screen/form.h"
#include "platform/screen/grid.h"
#include "platform/screen/help.h"
#include "platform/screen/key.h"
#include "platform/screen/list.h"
#include "platform/screen/menu.h"
#include "platform/screen/message.h"
#include "platform/screen/pager.h"
#include "platform/screen/radio.h"
#include "platform/screen/screen_errors.h"
#include "platform/screen/terminal.h"
#include "platform/screen/window.h"
