// The catalog's one script. Every page loads it; only the index has work for
// it. The index is a set of static pages of rows (index.html, page-2.html,
// …) that need no script. With it, the index searches, filters, sorts and
// pages every map of the catalog:
//
// - The data of every row is in parts, rows-1.js, rows-2.js, …, each a call
//   catalogRows(part, words, rows). They are loaded only when a search, a
//   filter, a sort or a page asks for them (or a control is first used), so
//   the first view never waits for them. A <script src> loads from file://
//   as from a web server, where fetch() of a file would be refused.
// - A row of data is an array (CatalogIndex::part tells its layout), its
//   texts shown as the page shows them; makeRow() makes the same row the
//   static pages hold.
// - The search keeps the maps whose name, description, tileset, races or
//   controllers hold every word typed, in any case; the selects keep the
//   maps of a number of players, a size class (by the longer side) or a
//   tileset. A click on a heading sorts by it, another the other way; equal
//   keys keep the catalog's order, which is the maps' names'.
// - The search, the filters, the sort and the page are kept in the page's
//   address (#search=winter&players=4&sort=-gold&page=2), so that Back, a
//   reload and a shared link show the same rows. The pages' links are
//   addresses of that kind, so that Back goes to the page before.
"use strict";

(function () {
  const table = document.getElementById("maps");
  if (table === null) {
    return;
  }
  const PAGE_ROWS = 100;
  // The fields of a row of data.
  const NAME = 0;
  const SHOWN_TEXT = 1;
  const WHOLE_TEXT = 2;
  const TILESET = 3;
  const PLAYERS = 4;
  const ROWS = 5;
  const COLUMNS = 6;
  const UNITS = 7;
  const GOLD = 8;
  const OIL = 9;
  const PROBLEMS = 10;
  const BYTES = 11;
  const STEM = 12;
  const PICTURE_WIDTH = 13;
  const PICTURE_HEIGHT = 14;
  const FOLDER = 15;
  const ERROR = 16;
  const DOWNLOAD = 17;

  const total = Number(table.dataset.rows);
  const partCount = Number(table.dataset.parts);
  const staticPage = Number(table.dataset.page);
  const body = table.tBodies[0];
  const count = document.getElementById("count");
  const pager = document.querySelector("nav.pager");
  const controls = document.querySelector(".controls");
  const search = document.getElementById("search");
  const selects = ["players", "size", "tileset"].map((id) => document.getElementById(id));
  const headings = Array.from(table.tHead.rows[0].cells);
  const numbers = new Intl.NumberFormat("en-US");
  // The size classes the catalog has, as its filter offers them: each with
  // the longest side it takes, the last one open above.
  const sizeClasses = Array.from(selects[1].options)
    .filter((option) => option.value !== "")
    .map((option) => [option.value, Number(option.dataset.longest || Infinity)]);

  // The rows' data as the parts arrive, then every row in the catalog's
  // order with what the search and the filters read of it.
  const parts = new Array(partCount);
  let arrived = 0;
  let rows = null;
  let texts = null; // each row's searched text, in lower case
  let loading = false;
  let order = null; // the rows sorted as the state says
  let orderKey = "";

  function sizeClass(row) {
    if (row[ROWS] === null) {
      return "";
    }
    const longer = Math.max(row[ROWS], row[COLUMNS]);
    const found = sizeClasses.find(([, side]) => longer <= side);
    return found === undefined ? "" : found[0];
  }

  window.catalogRows = function (part, words, partRows) {
    if (parts[part] !== undefined) {
      return;
    }
    for (const row of partRows) {
      row[TILESET] = row[TILESET] < 0 ? "" : words[row[TILESET]];
      row[PLAYERS] = row[PLAYERS].map((word) => words[word]);
    }
    parts[part] = partRows;
    arrived += 1;
    if (arrived === partCount) {
      rows = [].concat(...parts);
      texts = rows.map((row) =>
        [row[NAME], row[WHOLE_TEXT] || row[SHOWN_TEXT], row[TILESET]]
          .concat(row[PLAYERS])
          .join("\n")
          .toLowerCase()
      );
      show();
    }
  };

  function load() {
    if (loading) {
      return;
    }
    loading = true;
    for (let part = 0; part < partCount; part += 1) {
      const script = document.createElement("script");
      script.src = `rows-${part + 1}.js`;
      script.async = false;
      script.addEventListener("error", () => {
        count.textContent = "The list of maps could not be loaded: the pages below still work.";
      });
      document.head.appendChild(script);
    }
  }

  // The state: the controls' values, the sort and the page (from 0).
  function readState() {
    const state = new URLSearchParams(window.location.hash.slice(1));
    search.value = state.get("search") || "";
    for (const select of selects) {
      const value = state.get(select.id) || "";
      select.value = Array.from(select.options).some((option) => option.value === value)
        ? value
        : "";
    }
    const sort = state.get("sort") || "";
    const key = sort.replace(/^-/, "");
    const heading = headings.find((cell) => cell.dataset.key === key);
    const page = Number.parseInt(state.get("page") || "", 10);
    return {
      sort: heading === undefined ? "" : sort,
      page: Number.isNaN(page) ? staticPage : Math.max(page - 1, 0),
    };
  }

  let current = readState();

  function address(page) {
    const state = new URLSearchParams();
    if (search.value !== "") {
      state.set("search", search.value);
    }
    for (const select of selects) {
      if (select.value !== "") {
        state.set(select.id, select.value);
      }
    }
    if (current.sort !== "") {
      state.set("sort", current.sort);
    }
    if (page !== staticPage) {
      state.set("page", String(page + 1));
    }
    const text = state.toString();
    return window.location.pathname + window.location.search + (text ? "#" + text : "");
  }

  function filtered() {
    return search.value.trim() !== "" || selects.some((select) => select.value !== "");
  }

  // Whether the static rows are the rows the state asks for.
  function staticRowsShown() {
    return !filtered() && current.sort === "" && current.page === staticPage;
  }

  function sortedRows() {
    if (order !== null && orderKey === current.sort) {
      return order;
    }
    const indices = rows.map((_, index) => index);
    if (current.sort !== "") {
      const descending = current.sort.startsWith("-");
      const key = current.sort.replace(/^-/, "");
      const keyOf = {
        name: (row) => 0,
        size: (row) => (row[ROWS] === null ? NaN : row[ROWS] * row[COLUMNS]),
        tileset: (row) => row[TILESET],
        players: (row) => (row[PROBLEMS] < 0 ? NaN : row[PLAYERS].length / 2),
        units: (row) => (row[PROBLEMS] < 0 ? NaN : row[UNITS]),
        gold: (row) => (row[PROBLEMS] < 0 ? NaN : row[GOLD]),
        oil: (row) => (row[PROBLEMS] < 0 ? NaN : row[OIL]),
        problems: (row) => (row[PROBLEMS] < 0 ? Infinity : row[PROBLEMS]),
      }[key];
      if (key === "name") {
        // The catalog's order is the names' order.
        if (descending) {
          indices.reverse();
        }
      } else {
        const keys = rows.map(keyOf);
        const missing = (value) => value === "" || Number.isNaN(value);
        const direction = descending ? -1 : 1;
        indices.sort((a, b) => {
          const left = keys[a];
          const right = keys[b];
          if (missing(left) !== missing(right)) {
            return missing(left) ? 1 : -1;
          }
          let sign = 0;
          if (!missing(left)) {
            sign = left < right ? -1 : left > right ? 1 : 0;
          }
          return sign !== 0 ? sign * direction : a - b;
        });
      }
    }
    order = indices;
    orderKey = current.sort;
    return order;
  }

  function matchingRows() {
    const words = search.value.toLowerCase().split(/\s+/).filter((word) => word !== "");
    const [players, size, tileset] = selects.map((select) => select.value);
    const sorted = sortedRows();
    if (words.length === 0 && players === "" && size === "" && tileset === "") {
      return sorted;
    }
    return sorted.filter((index) => {
      const row = rows[index];
      if (players !== "" && (row[PROBLEMS] < 0 || String(row[PLAYERS].length / 2) !== players)) {
        return false;
      }
      if (size !== "" && sizeClass(row) !== size) {
        return false;
      }
      if (tileset !== "" && row[TILESET] !== tileset) {
        return false;
      }
      const text = texts[index];
      return words.every((word) => text.includes(word));
    });
  }

  // "101–200 of 2,480 matching maps".
  function rangeWords(first, last, matching, anyFilter) {
    const what = (anyFilter ? " matching map" : " map") + (matching === 1 ? "" : "s");
    if (matching === 0) {
      return anyFilter ? "No maps match" : "No maps";
    }
    const range =
      last > first ? `${numbers.format(first)}–${numbers.format(last)}` : numbers.format(first);
    return `${range} of ${numbers.format(matching)}${what}`;
  }

  function element(name, className, text) {
    const made = document.createElement(name);
    if (className) {
      made.className = className;
    }
    if (text !== undefined) {
      made.textContent = text;
    }
    return made;
  }

  // A map's name with a place to break the line after every "/".
  function appendName(parent, name) {
    const steps = name.split("/");
    steps.forEach((step, index) => {
      if (index + 1 < steps.length) {
        parent.append(step + "/", document.createElement("wbr"));
      } else {
        parent.append(step);
      }
    });
  }

  // The row of the index of a row of data, as CatalogIndex writes it.
  function makeRow(row) {
    const readable = row[PROBLEMS] >= 0;
    const tr = document.createElement("tr");
    if (!readable) {
      tr.className = "unreadable";
    } else if (row[PROBLEMS] > 0) {
      tr.className = "damaged";
    }
    // The map's folder, as SiteLayout names its files.
    const folder = "maps/" + row[STEM] + "/";
    const picture = element("td", "picture");
    if (readable && row[PICTURE_WIDTH] > 0 && row[PICTURE_HEIGHT] > 0) {
      const image = element("img", "thumbnail");
      image.src = folder + "picture.png";
      image.width = row[PICTURE_WIDTH];
      image.height = row[PICTURE_HEIGHT];
      image.loading = "lazy";
      image.alt = "Picture of " + row[NAME];
      picture.append(image);
    }
    // Its attributes in the static row's order.
    const name = document.createElement("th");
    name.scope = "row";
    name.className = "name";
    if (readable) {
      const link = document.createElement("a");
      link.href = folder + "index.html";
      appendName(link, row[NAME]);
      name.append(link);
    } else {
      appendName(name, row[NAME]);
    }
    if (row[FOLDER] !== "") {
      const where = element("span", "folder", "in ");
      appendName(where, row[FOLDER]);
      name.append(document.createElement("br"), where);
    }
    if (readable && row[DOWNLOAD] !== "") {
      const download = element(
        "a",
        "download",
        `Download, ${numbers.format(row[BYTES])} byte${row[BYTES] === 1 ? "" : "s"}`
      );
      download.href = folder + row[DOWNLOAD];
      // Saved under the map's own name, ".pud" after one that does not end so.
      const saved = row[NAME].replace(/.*\//, "");
      download.download = /[.]pud$/i.test(saved) && saved !== ".pud" ? saved : saved + ".pud";
      name.append(document.createElement("br"), download);
    }
    tr.append(picture, name);
    const description = element("td", "description");
    if (!readable) {
      description.append(element("div", "text", "Not readable: " + row[ERROR]));
      tr.append(description);
      for (let cell = 0; cell < 6; cell += 1) {
        tr.append(document.createElement("td"));
      }
      tr.append(element("td", "number problems", "unreadable"));
      return tr;
    }
    description.append(element("div", "text", row[SHOWN_TEXT] + (row[WHOLE_TEXT] ? "…" : "")));
    const races = [];
    for (let player = 0; player < row[PLAYERS].length; player += 2) {
      races.push(row[PLAYERS][player]);
    }
    tr.append(
      description,
      row[ROWS] === null
        ? document.createElement("td")
        : element("td", "number", `${row[ROWS]} × ${row[COLUMNS]}`),
      element("td", "", row[TILESET]),
      element("td", "players", races.length + (races.length > 0 ? ": " + races.join(", ") : "")),
      element("td", "number", numbers.format(row[UNITS])),
      element("td", "number", numbers.format(row[GOLD])),
      element("td", "number", numbers.format(row[OIL])),
      element(
        "td",
        "number problems",
        row[PROBLEMS] === 0 ? "none" : numbers.format(row[PROBLEMS])
      )
    );
    return tr;
  }

  function pageLink(label, relation, page) {
    const link = element("a", "", label);
    link.rel = relation;
    link.href = address(page);
    return link;
  }

  function showPager(page, pages) {
    const parts = [];
    if (page > 0) {
      parts.push(pageLink("Previous page", "prev", page - 1), " ");
    }
    parts.push(element("span", "", `Page ${numbers.format(page + 1)} of ${numbers.format(pages)}`));
    if (page + 1 < pages) {
      parts.push(" ", pageLink("Next page", "next", page + 1));
    }
    pager.replaceChildren(...parts);
  }

  function showHeadings() {
    const key = current.sort.replace(/^-/, "");
    for (const heading of headings) {
      if (heading.dataset.key !== undefined && heading.dataset.key === key && key !== "") {
        heading.setAttribute("aria-sort", current.sort.startsWith("-") ? "descending" : "ascending");
      } else {
        heading.removeAttribute("aria-sort");
      }
    }
  }

  // Shows the rows the state asks for: the static ones where they are
  // those, else from the data, once it is loaded.
  function show() {
    showHeadings();
    if (rows === null) {
      if (!staticRowsShown()) {
        count.textContent = "Loading the list of maps…";
        load();
      }
      return;
    }
    const matching = matchingRows();
    const pages = Math.max(1, Math.ceil(matching.length / PAGE_ROWS));
    const page = Math.min(current.page, pages - 1);
    const first = page * PAGE_ROWS;
    const last = Math.min(first + PAGE_ROWS, matching.length);
    const fragment = document.createDocumentFragment();
    for (let index = first; index < last; index += 1) {
      fragment.append(makeRow(rows[matching[index]]));
    }
    body.replaceChildren(fragment);
    count.textContent = rangeWords(first + 1, last, matching.length, filtered());
    showPager(page, pages);
  }

  // A change of a control or the sort: from the first page, in the same
  // entry of the history.
  function changed() {
    current.page = 0;
    window.history.replaceState(null, "", address(0));
    show();
  }

  controls.hidden = false;
  controls.addEventListener("focusin", load);
  search.addEventListener("input", changed);
  for (const select of selects) {
    select.addEventListener("change", changed);
  }
  for (const heading of headings) {
    const button = heading.querySelector("button");
    if (button === null) {
      continue;
    }
    button.addEventListener("focus", load);
    button.addEventListener("click", () => {
      const key = heading.dataset.key;
      current.sort = current.sort === key ? "-" + key : key;
      changed();
    });
  }
  window.addEventListener("hashchange", () => {
    current = readState();
    show();
  });
  if (total > 0) {
    show();
  }
})();
