/*
 * Parses the command line, runs the service and sets the exit code: 0 after help, 2 for
 * std::invalid_argument, 1 for other standard exceptions, otherwise the result of run().
 */
#include <csignal>
#include <iostream>

#include "options.h"
#include "service.h"

int main(int argc, char **argv)
{
    // Writing to a closed connection then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        auto command_line = qm::parse_command_line(argc, argv);
        if (command_line.show_help) {
            std::cout << qm::usage_text();
            return 0;
        }
        qm::Service service(std::move(command_line.options));
        return service.run();
    } catch (const std::invalid_argument &e) {
        std::cerr << "quillmere-devservice: " << e.what() << std::endl;
        return 2;
    } catch (const std::exception &e) {
        std::cerr << "quillmere-devservice: " << e.what() << std::endl;
        return 1;
    }
}
