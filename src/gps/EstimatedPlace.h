#pragma once
// A route whose one place is where a car's event put itself (a card's event.json): an estimate,
// which the map draws as such rather than as a fix. The route's form says so.

inline constexpr char kEstimatedPlaceForm[] = "card-event";
