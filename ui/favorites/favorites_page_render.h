#pragma once
// The favorites page's element: the folder header with its way up, the notice, the rows of the
// folder or search, the footer with the Add menu and "Load more", and the open dialog over it.

#include "ui/favorites/favorites_view.h"
