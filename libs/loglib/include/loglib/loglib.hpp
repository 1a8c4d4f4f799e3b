#pragma once
// The JSON-lines logger.

#include "loglib/level.hpp"
#include "loglib/record.hpp"
#include "loglib/tail.hpp"
#include "loglib/value.hpp"
#include "loglib/writer.hpp"
