# Data files compiled into keel_shell (one entry per line, UTF-8).
keel_embed(keel_shell keel::names::kSurnames ${CMAKE_CURRENT_SOURCE_DIR}/core/names/surnames.txt)
keel_embed(keel_shell keel::names::kMaleGivenNames ${CMAKE_CURRENT_SOURCE_DIR}/core/names/male.txt)
keel_embed(keel_shell keel::names::kFemaleGivenNames ${CMAKE_CURRENT_SOURCE_DIR}/core/names/female.txt)
