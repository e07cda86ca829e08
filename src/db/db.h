// The whole data store. Pages and services include this one header.
#pragma once

#include "db/connection.h"
#include "db/dates.h"
#include "db/masters.h"
#include "db/money.h"
#include "db/schema.h"
#include "db/ledger.h"
