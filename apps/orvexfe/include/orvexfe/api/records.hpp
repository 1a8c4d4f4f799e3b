#pragma once
// Every payload record of the admin API, without its decoder (the sources
// that decode include orvexfe/api/records_codec.hpp).

#include "orvexfe/api/records/connectivity.hpp"
#include "orvexfe/api/records/detail.hpp"
#include "orvexfe/api/records/metrics.hpp"
#include "orvexfe/api/records/packages.hpp"
#include "orvexfe/api/records/services.hpp"
