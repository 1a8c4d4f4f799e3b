#pragma once
// Every payload record of the admin API with its decoder: the record headers
// of orvexfe/api/records.hpp and their member lists. For the sources that
// decode replies; the rest include orvexfe/api/records.hpp.

#include "orvexfe/api/records.hpp"
#include "orvexfe/api/records/connectivity_codec.hpp"
#include "orvexfe/api/records/detail_codec.hpp"
#include "orvexfe/api/records/metrics_codec.hpp"
#include "orvexfe/api/records/packages_codec.hpp"
#include "orvexfe/api/records/services_codec.hpp"
