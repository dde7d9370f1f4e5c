// Everything the tests share, by concern: TIMs built from named fields, the
// text the tool must print and write, the format's own verdict on a run,
// the one way to start the tool, and scratch directories.
#pragma once

#include "fixture/expected_text.h"
#include "fixture/format_oracle.h"
#include "fixture/launcher.h"
#include "fixture/scratch.h"
#include "fixture/tim_build.h"
