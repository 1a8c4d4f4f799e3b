#pragma once
// The theme the widget and page piece tests build with: a default-made one.

#include "orvexfe/theme/theme.hpp"

inline const orvexfe::theme::Theme kTheme;
