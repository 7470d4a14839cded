// The reading room: the results-file format and the folder scan.
#pragma once

#include "reading/folder.h"
#include "reading/format.h"
#include "reading/pupilrows.h"
