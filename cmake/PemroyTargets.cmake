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
