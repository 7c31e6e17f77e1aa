/*
 * Defines the one shared hook object, whose members start empty.
 */
#include "sidemenuhook.h"

SideMenuHook gSideMenuHook;
