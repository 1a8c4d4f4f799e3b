#include "orvexfe/api/error.hpp"

#include <gtest/gtest.h>

using orvexfe::api::ApiError;

TEST(ApiError, DisplayTexts) {
  EXPECT_EQ(ApiError::connection_failed("refused").display(), "connection failed: refused");
  EXPECT_EQ(ApiError::unauthorized(true).display(),
            "401: credentials rejected \u2014 wrong user or password");
  EXPECT_EQ(ApiError::unauthorized(false).display(),
            "401: no credentials configured \u2014 pass --user/--pass");
  EXPECT_EQ(ApiError::http("/api/services/a%20b?x=1", 404).display(), "/api/services/a%20b?x=1: HTTP 404");
  EXPECT_EQ(ApiError::api("").display(), "");
  EXPECT_EQ(ApiError::api("no such service").display(), "no such service");
  EXPECT_EQ(ApiError::bad_response("expected value at line 1 column 1").display(),
            "bad response: expected value at line 1 column 1");
}
