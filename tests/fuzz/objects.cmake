# Random bytes as the stored parts of drawables: effect collections holding
# fire effects, and the cube's raw size property; round solids (torus,
# cylinder, annulus, cone, sphere) and a ray cast at them, each hit held to
# a reference nearest hit worked out apart, and a quartic's coefficients.
client_fuzz_target(fuzz_objects ${CMAKE_CURRENT_SOURCE_DIR}/objects_fuzz.cpp objects)
