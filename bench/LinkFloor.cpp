// The file system's own cost of what a catalog run over an earlier site
// must do to the maps' files, whatever the program: every file of the site's
// map folders hard-linked into a new folder, then every link removed again,
// a folder at a time on THREADS threads, as the program spreads the work:
//
//   link_floor MAPS_FOLDER SCRATCH_FOLDER THREADS
//
// MAPS_FOLDER is a site's maps/ (its folders of files); SCRATCH_FOLDER must
// not exist, is made beside it on the same file system and is removed again.
// Prints the files and the milliseconds each of the two steps took.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string name;
  std::vector<std::string> files;
};

std::vector<Folder> listFolders(const fs::path& maps) {
  std::vector<Folder> folders;
  for (const fs::directory_entry& folder : fs::directory_iterator(maps)) {
    if (!folder.is_directory()) continue;
    Folder listed{folder.path().filename().string(), {}};
    for (const fs::directory_entry& file : fs::directory_iterator(folder.path())) {
      listed.files.push_back(file.path().filename().string());
    }
    folders.push_back(std::move(listed));
  }
  return folders;
}

// Calls work(i) for each folder, on `threads` threads taking the next folder
// in turn; the milliseconds it all took.
template <typename Work>
double timed(std::size_t count, unsigned threads, const Work& work) {
  const auto start = std::chrono::steady_clock::now();
  std::atomic<std::size_t> next = 0;
  std::vector<std::thread> running;
  for (unsigned t = 0; t < threads; ++t) {
    running.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& thread : running) thread.join();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int openFolder(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: link_floor MAPS_FOLDER SCRATCH_FOLDER THREADS\n");
    return 2;
  }
  try {
    const fs::path maps = argv[1];
    const fs::path scratch = argv[2];
    const auto threads = static_cast<unsigned>(std::stoul(argv[3]));
    const std::vector<Folder> folders = listFolders(maps);
    fs::create_directory(scratch);
    std::size_t files = 0;
    for (const Folder& folder : folders) {
      fs::create_directory(scratch / folder.name);
      files += folder.files.size();
    }
    std::atomic<std::size_t> failures = 0;
    const double linking = timed(folders.size(), threads, [&](std::size_t i) {
      const int from = openFolder(maps / folders[i].name);
      const int to = openFolder(scratch / folders[i].name);
      for (const std::string& name : folders[i].files) {
        if (::linkat(from, name.c_str(), to, name.c_str(), 0) != 0) ++failures;
      }
      ::close(from);
      ::close(to);
    });
    const double removing = timed(folders.size(), threads, [&](std::size_t i) {
      const int in = openFolder(scratch / folders[i].name);
      for (const std::string& name : folders[i].files) {
        if (::unlinkat(in, name.c_str(), 0) != 0) ++failures;
      }
      ::close(in);
    });
    fs::remove_all(scratch);
    std::printf("%zu files in %zu folders, %u threads: linked in %.1f ms, removed in %.1f ms\n",
                files, folders.size(), threads, linking, removing);
    if (failures > 0) {
      std::fprintf(stderr, "link_floor: %zu links failed or were not removed\n", failures.load());
      return 1;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "link_floor: %s\n", error.what());
    return 1;
  }
  return 0;
}
