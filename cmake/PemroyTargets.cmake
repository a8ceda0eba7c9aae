# Sources are picked up by folder so that adding a class never means editing a list.
function(pemroy_glob_sources out_var)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE found CONFIGURE_DEPENDS
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp"
            "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h")
        list(APPEND result ${found})
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Qt headers change rarely and dominate compile time; every target precompiles them. Extra
# headers that all of a target's sources include may follow the target's name.
function(pemroy_precompile_qt target)
    target_precompile_headers(${target} PRIVATE
        <QByteArray> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue>
        <QList> <QMap> <QObject> <QString> <QStringList> <QVariant> <QUuid>
        <QDateTime> <QPointer> <QTimer>
        <functional> <memory> <optional> <string> <vector> ${ARGN})
endfunction()

# A library is compiled eight sources at a time: each compiler run pays a few seconds to load
# the precompiled headers and to instantiate and optimise the same Qt templates, more than most
# of our sources' own code. Names in a source's anonymous namespace must therefore differ from
# those of its neighbours in the folder; sources that cannot share a compiler run (system
# headers with macros of their own) are compiled alone.
function(pemroy_unity_build target)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # In a batch every source is an included file, so GCC takes a source's own classes (and the
    # frames of its coroutines) that hold its anonymous types for classes of a header.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
