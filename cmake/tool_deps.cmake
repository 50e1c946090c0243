# Libraries of the game maker's tools: XML and zlib for Tiled maps (in the
# tools' own library, never in the game), JSON for the dump command.
find_package(pugixml REQUIRED)
find_package(ZLIB REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(engine-tool PRIVATE nlohmann_json::nlohmann_json)
